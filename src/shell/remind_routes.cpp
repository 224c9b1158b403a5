// The reminder's routes: /api/summary stores the window's summary of the register for the check at
// log-in ("remind.json"); /api/remind turns that check on or off (the log-in entry of the system and
// the answer in the preferences).
#include <optional>
#include <string>

#include "json/json.h"
#include "platform/autostart.h"
#include "platform/processes.h"
#include "shell/route.h"
#include "storage/folders.h"
#include "storage/prefs.h"
#include "storage/remind_file.h"

namespace tolvik {
namespace {

struct RemindRequest {
  json::Raw on;
};
json::Fields describe(RemindRequest& r) { return {{"on", r.on}}; }

Outcome summary(const Request& request) {
  const Failure bad{std::string(badInputMessage)};
  if (request.bodyTooLarge || request.body.size() > storage::summaryMaxBytes) return Outcome::from(bad);
  std::optional<std::string_view> value = json::firstValue(request.body);
  std::optional<storage::Summary> parsed = value ? storage::parseSummary(*value) : std::nullopt;
  if (!parsed) return Outcome::from(bad);
  if (Status failed = storage::saveSummary(*value, *parsed)) {
    if (failed->message == storage::staleSummaryMessage) return Outcome::from(failed);
    return Outcome::failed(std::string(storage::saveFailedMessage));
  }
  return Outcome::none();
}

Outcome remind(const Request& request) {
  RemindRequest record;
  if (Status bad = decodeBody(request, record)) return Outcome::from(bad);
  bool on = false;
  if (!record.on.present || record.on.text == "null" || !json::decodeValue(record.on.text, on)) {
    return Outcome::failed(std::string(badInputMessage));
  }
  if (Status failed = platform::setLoginStart(on, platform::selfPath(), storage::writeFileSafe)) {
    return Outcome::failed(std::string(storage::saveFailedMessage));
  }
  return Outcome::from(storage::updatePrefs([on](storage::Prefs& prefs) { prefs.remind = on; }));
}

}  // namespace

void addRemindRoutes(RouteTable& table, const ServerContext&) {
  addApi(table, "/api/summary", getOrPost, Lane::Workers, summary);
  addApi(table, "/api/remind", getOrPost, Lane::Workers, remind);
}

}  // namespace tolvik
