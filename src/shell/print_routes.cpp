// Printing: /api/print stores a print job and opens a print window on it, /kit serves the print
// page of a job, and /api/pdf renders that page to a PDF file in the output folder.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/side_task.h"
#include "documents/jobs.h"
#include "documents/pdf.h"
#include "json/json.h"
#include "platform/desktop.h"
#include "shell/lifetime.h"
#include "shell/route.h"
#include "storage/folders.h"
#include "storage/saved_files.h"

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
  // The reply does not wait for the window (when a worker thread is free to open it).
  runBeside([address, check = platform::WindowCheck{pageServedSinceNow()}] {
    platform::openApp(address, 1000, 800, true, storage::windowProfileDir(), check);
  });
  return Outcome::none();
}

Reply kit(const ServerContext& context, const Request& request) {
  auto job = documents::getJob(request.queryValue("job"));
  if (!job) return plainReply(404, jobGoneMessage);
  pageServed();
  return pageReply(fillPage(context.texts, context.runToken, context.texts.kitPage, job->data, job->parts));
}

Outcome pdf(const std::string& serverAddr, const Request& request) {
  PdfRequest body;
  if (Status bad = decodeBody(request, body)) return Outcome::from(bad);

  // Keeps the process alive until the reply, whichever way this ends.
  BusyHold busy;
  std::string id = documents::addJob(std::move(body.data.text), std::move(body.parts));
  // The name is reserved before the browser runs, so two exports under one name never share a
  // target or a temporary file. Without auto=1 the page neither opens a print dialog nor closes
  // itself.
  Result<std::string> saved = storage::saveNewFile(body.name, ".pdf", [&](const std::string& path) {
    return documents::printPDF(kitAddress(serverAddr, "job=", id), path, storage::printProfileDir());
  });
  if (!saved) return Outcome::failed(saved.failure().message);
  platform::openFile(*saved);
  return pathOutcome(*saved);
}

}  // namespace

void addPrintRoutes(RouteTable& table, const ServerContext& context) {
  addApi(table, "/api/print", getOrPost, Lane::Workers,
         [serverAddr = context.serverAddr](const Request& request) { return print(serverAddr, request); });
  // Exports take turns on the browser profile "print" on a lane of their own.
  addApi(table, "/api/pdf", getOrPost, Lane::Exports,
         [serverAddr = context.serverAddr](const Request& request) { return pdf(serverAddr, request); });
  addPage(table, "/kit", anyMethod, Lane::Workers, [context](const Request& request) { return kit(context, request); });
}

}  // namespace tolvik
