// /api/docx: saves a Word document that a window describes into the output folder and opens it.
#include <string>
#include <string_view>

#include "common/identity.h"
#include "documents/docx.h"
#include "documents/docx_model.h"
#include "json/json.h"
#include "platform/desktop.h"
#include "shell/route.h"
#include "storage/folders.h"
#include "storage/reservations.h"

namespace tolvik {
namespace {

struct DocxRequest {
  std::string name;
  documents::Doc doc;
};
json::Fields describe(DocxRequest& r) { return {{"name", r.name}, {"doc", r.doc}}; }

Outcome saveDocx(const Request& request) {
  DocxRequest body;
  if (Status bad = decodeBody(request, body)) return Outcome::from(bad);

  // The name is reserved before the build, so two saves under one name never share a file.
  Result<std::string> target = storage::freePath(storage::readyOutputDir(), storage::safeName(body.name, appTitle), ".docx");
  if (!target) return Outcome::failed(std::string(documents::docxFailedMessage));

  Result<std::string> package = documents::makeDocx(body.doc.title, body.doc.credit, body.doc.blocks);
  if (!package || storage::writeWholeFile(*target, {*package})) {
    storage::releaseReservation(*target);  // leaves no empty reserved file behind
    return Outcome::failed(std::string(documents::docxFailedMessage));
  }
  storage::keepReservation(*target);

  platform::openFile(*target);
  json::Writer out;
  out.beginObject().key("path").string(*target).endObject();
  return Outcome::value(out.take());
}

}  // namespace

void addDocxRoutes(RouteTable& table, const ServerContext& context) { table.api["/api/docx"] = saveDocx; }

}  // namespace tolvik
