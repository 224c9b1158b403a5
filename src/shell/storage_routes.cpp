// The storage routes: the window's state, the preferences, the data document and its backups, and
// the files saved on request. Each decodes its request, calls storage and describes the outcome.
#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/identity.h"
#include "common/day_key.h"
#include "common/side_task.h"
#include "json/json.h"
#include "platform/desktop.h"
#include "shell/route.h"
#include "storage/data_revision.h"
#include "storage/data_store.h"
#include "storage/folders.h"
#include "storage/prefs.h"
#include "storage/saved_files.h"

namespace tolvik {
namespace {

struct BackupReadRequest {
  std::string day;
};
json::Fields describe(BackupReadRequest& r) { return {{"day", r.day}}; }

struct BackupFileRequest {
  std::string name;
  json::Raw data;
};
json::Fields describe(BackupFileRequest& r) { return {{"name", r.name}, {"data", r.data}}; }

struct CsvRequest {
  std::string name;
  std::string text;
};
json::Fields describe(CsvRequest& r) { return {{"name", r.name}, {"text", r.text}}; }

struct TextFileRequest {
  std::string name;
  std::string ext;
  std::string text;
};
json::Fields describe(TextFileRequest& r) { return {{"name", r.name}, {"ext", r.ext}, {"text", r.text}}; }

// The body's first JSON value, exactly as sent; the data document and the draft are kept as such.
std::optional<std::string_view> bodyValue(const Request& request) {
  if (request.bodyTooLarge) return std::nullopt;
  return json::firstValue(request.body);
}

// Shows a saved file in the file manager, on a thread of the worker pool: the reply does not wait
// for the file manager's answer.
void showSaved(const std::string& path) {
  runBeside([path] { platform::selectInFolder(path); });
}

// A stored value as JSON, or null when the file is missing, unreadable or not valid JSON.
void storedOrNull(json::Writer& out, const std::optional<std::string>& stored) {
  if (stored) {
    out.rawOrNull(*stored);
  } else {
    out.null();
  }
}

Outcome state(const Request&) {
  storage::Prefs prefs = storage::readPrefs();
  std::optional<std::string> draft = storage::draftFileText();
  std::string docs = storage::outputDir();
  // a stored file that is there but can't be read as JSON, which the window must not take for an
  // empty one, is named damaged; the text, checked once, is read straight into the reply
  storage::StoredData data;
  json::Writer out;
  out.reserve((draft ? draft->size() : 0) + 4096);  // room for all but the register, kept after it
  out.beginObject();
  out.key("data");
  out.verbatimFrom([&data](std::string& text) {
    data = storage::appendStoredData(text);
    return data.present;
  });
  out.key("docs").string(docs);
  out.key("draft");
  storedOrNull(out, draft);
  out.key("folder").string(docsFolderName);
  out.key("prefs");
  storage::writePrefs(out, prefs);
  out.key("revision").integer(storage::dataRevision());
  out.key("version").string(appVersion);
  out.key("damaged").boolean(data.damaged);
  out.endObject();
  return Outcome::value(out.take());
}

Outcome accept(const Request&) {
  return Outcome::from(storage::updatePrefs([](storage::Prefs& prefs) { prefs.accepted = true; }));
}

Outcome draft(const Request& request) {
  std::optional<std::string_view> value = bodyValue(request);
  if (!value) return Outcome::failed(std::string(badInputMessage));
  return Outcome::from(storage::saveDraft(*value));
}

template <class Number>
bool wholeNumber(const std::string& text, Number& number) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size();
}

// The revision a save was made from ("X-Revision"), the saving window ("X-Window") and the save's
// number among that window's saves ("X-Save-Seq"); a save without the revision header is made as
// before.
std::optional<storage::SaveBase> saveBase(const Request& request, bool& bad) {
  std::string revision = request.header("x-revision");
  if (revision.empty()) return std::nullopt;
  storage::SaveBase base;
  bad = !wholeNumber(revision, base.revision);
  base.window = request.header("x-window");
  if (std::string sequence = request.header("x-save-seq"); !sequence.empty()) {
    std::uint64_t number = 0;
    bad = bad || !wholeNumber(sequence, number);
    base.sequence = number;
  }
  return base;
}

// A save's body written to the data document's temporary file while it arrives.
struct DataStream : BodyStream {
  storage::IncomingData data;
  void take(std::string_view piece) override { data.append(piece); }
  void drop() override { data.abandon(); }
};

Outcome data(const Request& request) {
  if (request.bodyTooLarge) return Outcome::failed(std::string(badInputMessage));
  bool badBase = false;
  std::optional<storage::SaveBase> base = saveBase(request, badBase);
  if (badBase) return Outcome::failed(std::string(badInputMessage));
  const std::string today = todayKey();
  // A body that holds no JSON value stores nothing, so the revision stays.
  Result<std::int64_t> saved = storage::saveAtRevision(base, today, [&]() -> Status {
    auto* stream = dynamic_cast<DataStream*>(request.stream.get());
    storage::BodySave save = storage::saveDataBody(request.body, today, stream ? &stream->data : nullptr);
    if (!save.readable) return Failure{std::string(badInputMessage)};
    return save.saved;
  });
  if (!saved) return Outcome::failed(saved.failure().message);
  if (!base) return Outcome::none();
  json::Writer out;
  out.beginObject().key("ok").boolean(true).key("revision").integer(*saved).endObject();
  return Outcome::value(out.take());
}

Outcome backups(const Request&) {
  json::Writer out;
  out.beginArray();
  for (const storage::BackupEntry& entry : storage::listBackups()) {
    out.beginObject().key("day").string(entry.day).key("size").integer(entry.size).endObject();
  }
  out.endArray();
  return Outcome::value(out.take());
}

Outcome backupRead(const Request& request) {
  BackupReadRequest record;
  if (request.bodyTooLarge || !json::decode(request.body, record)) {
    return Outcome::failed(std::string(storage::notFoundMessage));
  }
  Result<std::string> stored = storage::readBackup(record.day);
  if (!stored) return Outcome::failed(stored.failure().message);
  json::Writer out;
  out.raw(*stored);
  return Outcome::value(out.take());
}

Outcome backupFile(const Request& request) {
  BackupFileRequest record;
  if (Status bad = decodeBody(request, record)) return Outcome::from(bad);
  Result<std::string> path = storage::saveBackupFile(record.name, record.data.text);
  if (!path) return Outcome::failed(path.failure().message);
  showSaved(*path);
  return pathOutcome(*path);
}

Outcome csv(const Request& request) {
  CsvRequest record;
  if (Status bad = decodeBody(request, record)) return Outcome::from(bad);
  Result<std::string> path = storage::saveCsvFile(record.name, record.text);
  if (!path) return Outcome::failed(path.failure().message);
  platform::openFile(*path);
  return pathOutcome(*path);
}

Outcome textFile(const Request& request) {
  TextFileRequest record;
  if (Status bad = decodeBody(request, record)) return Outcome::from(bad);
  Result<std::string> path = storage::saveTextFile(record.name, record.ext, record.text);
  if (!path) return Outcome::failed(path.failure().message);
  showSaved(*path);
  return pathOutcome(*path);
}

Outcome folder(const Request&) {
  platform::openFile(storage::readyOutputDir());
  return Outcome::none();
}

}  // namespace

void addStorageRoutes(RouteTable& table, const ServerContext& context) {
  addApi(table, "/api/state", getOrPost, Lane::Workers, state);
  addApi(table, "/api/accept", getOrPost, Lane::Workers, accept);
  addApi(table, "/api/draft", getOrPost, Lane::Workers, draft);
  addApi(table, "/api/data", getOrPost, Lane::Workers, data, [] { return std::make_shared<DataStream>(); });
  addApi(table, "/api/backups", getOrPost, Lane::Workers, backups);
  addApi(table, "/api/backupread", getOrPost, Lane::Workers, backupRead);
  addApi(table, "/api/backupfile", getOrPost, Lane::Workers, backupFile);
  addApi(table, "/api/csv", getOrPost, Lane::Workers, csv);
  addApi(table, "/api/textfile", getOrPost, Lane::Workers, textFile);
  addApi(table, "/api/folder", getOrPost, Lane::Workers, folder);
}

}  // namespace tolvik
