#include "shell/login_start.h"

#include "platform/autostart.h"
#include "platform/processes.h"
#include "storage/folders.h"
#include "storage/prefs.h"

namespace tolvik {

void restoreLoginStart() {
  if (storage::readPrefs().remind != true || platform::loginStartPresent()) return;
  if (!platform::setLoginStart(true, platform::selfPath(), storage::writeFileSafe)) return;
  storage::updatePrefs([](storage::Prefs& prefs) { prefs.remind = false; });
}

}  // namespace tolvik
