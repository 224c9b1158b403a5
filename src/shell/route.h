#pragma once
// What a route function sees of a request and what it gives back; the envelope turns the outcome
// into the reply, so no route writes a reply of its own.
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/outcome.h"
#include "shell/body_stream.h"
#include "shell/page.h"

namespace tolvik {

struct Request {
  std::string method;
  std::string path;   // the target up to "?"
  std::string query;  // after "?", without it
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;                            // at most the body limit
  bool bodyTooLarge = false;                   // the client sent more than the limit
  // The body as its route's stream took it while it arrived (every byte taken); none when the
  // body came whole.
  std::shared_ptr<BodyStream> stream;

  std::string header(std::string_view name) const;    // empty when absent; name in lower case
  std::string queryValue(std::string_view key) const;  // first value of key, percent-decoded
};

// A route's outcome: a JSON value (already encoded by json::Writer), no value, or a failure.
struct Outcome {
  enum class Kind { Value, None, Failed };
  Kind kind = Kind::None;
  std::string json;     // Kind::Value
  std::string message;  // Kind::Failed

  static Outcome value(std::string json) { return {Kind::Value, std::move(json), {}}; }
  static Outcome none() { return {}; }
  static Outcome failed(std::string message) { return {Kind::Failed, {}, std::move(message)}; }
  static Outcome from(const Status& status) { return status ? failed(status->message) : none(); }
};

using RouteFunction = std::function<Outcome(const Request&)>;

// The message for a request that could not be read.
inline constexpr std::string_view badInputMessage = "המידע שנשלח לא תקין";

// Reads the request body as one JSON object (or null) into a record; fails with the bad-input
// message on an empty, malformed, oversized or wrongly typed body.
template <class Rec>
Status decodeBody(const Request& request, Rec& record);

}  // namespace tolvik

#include "json/json.h"

namespace tolvik {
template <class Rec>
Status decodeBody(const Request& request, Rec& record) {
  if (request.bodyTooLarge || !json::decode(request.body, record)) return Failure{std::string(badInputMessage)};
  return std::nullopt;
}
}  // namespace tolvik

namespace tolvik {

// What a reply sets going once it is sent (or its sending failed): `action` runs `delay` later on
// a timer of the server's I/O threads. Empty: nothing. /api/quit ends the process this way, so the
// end never comes before its reply and no thread waits for it.
struct AfterReply {
  std::chrono::milliseconds delay{0};
  std::function<void()> action;
};

// A whole reply, for the routes outside /api/ (pages and the shell's small routes).
struct Reply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Built-in text sent before and after `body`, without a copy (the main page around its token).
  std::string_view bodyBefore{}, bodyAfter{};
  AfterReply after{};

  std::string wholeBody() const;  // bodyBefore, body and bodyAfter together
};
using PageFunction = std::function<Reply(const Request&)>;

// An HTML page: not stored, not framed.
Reply pageReply(std::string html);
// The same, of `middle` between two built-in texts that are sent as they stand.
Reply pageReply(std::string_view before, std::string middle, std::string_view after);
// A short plain-text reply: the message and one line feed.
Reply plainReply(int status, std::string_view message);
// A built-in image: cached by the browser for a day.
Reply pngReply(std::string_view png);
// A built-in script at an address made from its content: kept by the browser as long as it likes.
Reply scriptReply(std::string_view script);
// Status only, no body (204).
Reply emptyReply(int status);

// The value {"path": path}: where a file asked for was saved.
Outcome pathOutcome(std::string_view path);

// Values fixed before serving, read by routes without a lock.
struct ServerContext {
  std::string serverAddr;  // host:port, the only accepted Host
  std::string runToken;
  PageTexts texts;
  std::chrono::milliseconds quitDelay{300};  // /api/quit ends the process this long after its reply
};

// Where a request's route runs. Quick routes stay on the I/O threads; everything that may wait on
// files, processes or the site runs on the worker pool; PDF exports take turns on a lane of their
// own, so that exports waiting for the browser profile hold no worker.
enum class Lane { Io, Workers, Exports };

// The methods a route answers, as bits. anyMethod: the route does not look at the method.
enum Methods : unsigned { anyMethod = 0, methodGet = 1, methodPost = 2, getOrPost = 3 };
// True when `methods` takes `method` (exact, upper case).
bool answers(Methods methods, std::string_view method);

// One entry of the route table. Every path under /api/ asks for the run token first, whatever its
// entry; then a method outside `methods` is refused (405). An /api/ entry (`api` set, its path under
// /api/) reads its body, and its function's outcome is sent as JSON (the envelope). A page entry
// (`page` set) makes its whole reply; its body is read and dropped.
// An entry off the I/O lane may take a large body while it arrives (`stream`): the server makes
// the stream for a body of a known length from ServerLimits::streamBodyBytes on.
struct Route {
  Methods methods = anyMethod;
  Lane lane = Lane::Io;
  RouteFunction api;
  PageFunction page;
  BodyStreamMaker stream{};
};

// The routes by exact path (the query plays no part); "/" names only the main page.
using RouteTable = std::map<std::string, Route, std::less<>>;

// Registers one path; a path named twice, or an /api/ entry outside /api/, is a fault of the
// program (std::logic_error at start-up).
void addApi(RouteTable& table, std::string path, Methods methods, Lane lane, RouteFunction route,
            BodyStreamMaker stream = {});
void addPage(RouteTable& table, std::string path, Methods methods, Lane lane, PageFunction page);

// Each subsystem's routes, registered by the table builder.
void addStorageRoutes(RouteTable& table, const ServerContext& context);
void addPrintRoutes(RouteTable& table, const ServerContext& context);  // /api/print, /kit, /api/pdf
void addDocxRoutes(RouteTable& table, const ServerContext& context);   // /api/docx
void addSiteRoutes(RouteTable& table, const ServerContext& context);
void addRemindRoutes(RouteTable& table, const ServerContext& context);  // /api/summary, /api/remind

}  // namespace tolvik
