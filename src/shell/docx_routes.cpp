// /api/docx: saves a Word document that a window describes into the output folder and opens it.
#include <string>
#include <string_view>

#include "documents/docx.h"
#include "documents/docx_model.h"
#include "json/json.h"
#include "platform/desktop.h"
#include "shell/route.h"
#include "storage/folders.h"
#include "storage/saved_files.h"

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
  Result<std::string> saved = storage::saveNewFile(body.name, ".docx", [&body](const std::string& path) -> Status {
    Result<std::string> package = documents::makeDocx(body.doc.title, body.doc.credit, body.doc.blocks);
    if (!package) return package.failure();
    return storage::writeWholeFile(path, {*package});
  });
  if (!saved) return Outcome::failed(std::string(documents::docxFailedMessage));
  platform::openFile(*saved);
  return pathOutcome(*saved);
}

}  // namespace

void addDocxRoutes(RouteTable& table, const ServerContext&) {
  addApi(table, "/api/docx", getOrPost, Lane::Workers, saveDocx);
}

}  // namespace tolvik
