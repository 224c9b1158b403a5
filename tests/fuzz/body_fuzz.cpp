// Decoding request bodies into the records of the routes. The first byte picks the record; the
// rest is the body. The records here have the fields of the routes' own request records (each
// route file keeps its record to itself); the Word document is the real one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "documents/docx_model.h"
#include "json/json.h"

namespace {

// /api/print and /api/pdf
struct PdfBody {
  std::string name;
  json::Raw data;
  std::optional<std::vector<std::string>> parts;
};
json::Fields describe(PdfBody& r) { return {{"name", r.name}, {"data", r.data}, {"parts", r.parts}}; }

// /api/backupfile
struct BackupFileBody {
  std::string name;
  json::Raw data;
};
json::Fields describe(BackupFileBody& r) { return {{"name", r.name}, {"data", r.data}}; }

// /api/textfile (and, without "ext", /api/csv; "day" of /api/backupread, "id" of /api/adseen and
// "url" of /api/link are single strings of the same kind)
struct TextFileBody {
  std::string name, ext, text;
};
json::Fields describe(TextFileBody& r) { return {{"name", r.name}, {"ext", r.ext}, {"text", r.text}}; }

// /api/docx
struct DocxBody {
  std::string name;
  documents::Doc doc;
};
json::Fields describe(DocxBody& r) { return {{"name", r.name}, {"doc", r.doc}}; }

// Every field kind the layer supports, for the kinds no route uses yet.
struct EveryKind {
  bool flag = false;
  int64_t whole = 0;
  double number = 0;
  std::vector<int64_t> wholes;
  std::map<std::string, bool> seen;
  std::vector<EveryKind> nested;
};
json::Fields describe(EveryKind& r) {
  return {{"flag", r.flag}, {"whole", r.whole}, {"number", r.number}, {"wholes", r.wholes}, {"seen", r.seen}, {"nested", r.nested}};
}

void rawIsExact(const json::Raw& raw) {
  if (raw.present && !json::isValid(raw.text)) std::abort();
}

template <class Rec>
bool decodeAs(std::string_view body, Rec& record) {
  const bool read = json::decode(body, record);
  // Only an object (or null) is read at all.
  if (read && !json::firstValue(body)) std::abort();
  return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 5) {
    case 0: {
      PdfBody r;
      if (decodeAs(body, r)) rawIsExact(r.data);
      break;
    }
    case 1: {
      BackupFileBody r;
      if (decodeAs(body, r)) rawIsExact(r.data);
      break;
    }
    case 2: {
      TextFileBody r;
      decodeAs(body, r);
      break;
    }
    case 3: {
      DocxBody r;
      decodeAs(body, r);
      break;
    }
    case 4: {
      EveryKind r;
      decodeAs(body, r);
      break;
    }
  }
  return 0;
}
