#include "shell/login_start.h"

#include "platform/autostart.h"
#include "platform/processes.h"
#include "storage/folders.h"
#include "storage/prefs.h"

namespace tolvik {

void restoreLoginStart() {
  if (storage::readPrefs().remind != true || platform::loginStartPresent()) return;
  if (!platform::setLoginStart(true, platform::selfPath(), storage::writeFileSafe)) return;
  // The log-in entry could not be made again: the switch goes off so it does not claim a reminder.
  // When even that save fails there is no one to tell at start-up; the next start tries again.
  static_cast<void>(storage::updatePrefs([](storage::Prefs& prefs) { prefs.remind = false; }));
}

}  // namespace tolvik
