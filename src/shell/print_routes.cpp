// Printing: /api/print stores a print job and opens a print window on it, /kit serves the print
// page of a job, and /api/pdf renders that page to a PDF file in the output folder.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/identity.h"
#include "documents/jobs.h"
#include "documents/pdf.h"
#include "json/json.h"
#include "platform/desktop.h"
#include "shell/lifetime.h"
#include "shell/route.h"
#include "storage/folders.h"
#include "storage/reservations.h"

namespace tolvik {
namespace {

constexpr std::string_view jobGoneMessage = "החלון הזה כבר לא פעיל. אפשר לפתוח אותו שוב מהתוכנה.";

struct PrintRequest {
  json::Raw data;
  std::optional<std::vector<std::string>> parts;
};
json::Fields describe(PrintRequest& r) { return {{"data", r.data}, {"parts", r.parts}}; }

struct PdfRequest {
  std::string name;
  json::Raw data;
  std::optional<std::vector<std::string>> parts;
};
json::Fields describe(PdfRequest& r) { return {{"name", r.name}, {"data", r.data}, {"parts", r.parts}}; }

std::string kitAddress(const std::string& serverAddr, std::string_view query, const std::string& id) {
  return "http://" + serverAddr + "/kit?" + std::string(query) + id;
}

Outcome print(const std::string& serverAddr, const Request& request) {
  PrintRequest body;
  if (Status bad = decodeBody(request, body)) return Outcome::from(bad);
  std::string id = documents::addJob(std::move(body.data.text), std::move(body.parts));
  std::string address = kitAddress(serverAddr, "auto=1&job=", id);
  // The reply does not wait for the window. The profile folder is readied here: the thread that
  // opens the window touches nothing shared, so it may outlive everything, even the process's end.
  std::thread([address, profile = storage::windowProfileDir()] { platform::openApp(address, 1000, 800, true, profile); })
      .detach();
  return Outcome::none();
}

Reply kit(const ServerContext& context, const Request& request) {
  auto job = documents::getJob(request.queryValue("job"));
  if (!job) return plainReply(404, jobGoneMessage);
  return pageReply(fillPage(context.texts, context.runToken, context.texts.kitPage, job->data, job->parts));
}

Outcome pdf(const std::string& serverAddr, const Request& request) {
  PdfRequest body;
  if (Status bad = decodeBody(request, body)) return Outcome::from(bad);

  // Keeps the process alive until the reply, whichever way this ends.
  BusyHold busy;
  std::string id = documents::addJob(std::move(body.data.text), std::move(body.parts));
  // The name is reserved here, so two exports under one name never share a target or a
  // temporary file.
  Result<std::string> target = storage::freePath(storage::outputDir(), storage::safeName(body.name, appTitle), ".pdf");
  if (!target) return Outcome::failed(target.failure().message);

  // Without auto=1 the page neither opens a print dialog nor closes itself.
  if (Status failed = documents::printPDF(kitAddress(serverAddr, "job=", id), *target, storage::printProfileDir())) {
    storage::releaseReservation(*target);
    return Outcome::from(failed);
  }
  storage::keepReservation(*target);
  platform::openFile(*target);
  json::Writer out;
  out.beginObject().key("path").string(*target).endObject();
  return Outcome::value(out.take());
}

}  // namespace

void addPrintRoutes(RouteTable& table, const ServerContext& context) {
  table.api["/api/print"] = [serverAddr = context.serverAddr](const Request& request) { return print(serverAddr, request); };
  // Exports take turns on the browser profile "print" on a lane of their own.
  table.exports["/api/pdf"] = [serverAddr = context.serverAddr](const Request& request) { return pdf(serverAddr, request); };
  table.workerPages["/kit"] = [context](const Request& request) { return kit(context, request); };
}

}  // namespace tolvik
