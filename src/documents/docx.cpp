// The package: its seven parts and the pictures, packed into the ZIP container.
#include "documents/docx.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <optional>

#include "common/identity.h"
#include "documents/zip_writer.h"

namespace documents {
namespace {

// One Word build at a time: a build holds the whole package and its pictures in memory, so
// requests that arrive together are built one after the other.
std::mutex docxLock;

constexpr std::string_view declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view wordNS = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
// Used both as the `r` namespace of the document and as the start of the relationship type names.
constexpr std::string_view relTypes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Gives each part its type, by extension or by exact name; an Override wins over the Default for
// "xml". A new XML part needs its own Override here, and a picture with an extension other than
// png or jpg needs a Default.
std::string contentTypes() {
  std::string out(declaration);
  out += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">";
  out += "\n<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>";
  out += "\n<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
  out += "\n<Default Extension=\"png\" ContentType=\"image/png\"/>";
  out += "\n<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>";
  out += "\n<Override PartName=\"/word/document.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>";
  out += "\n<Override PartName=\"/word/styles.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>";
  out += "\n<Override PartName=\"/word/footer1.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml\"/>";
  out += "\n<Override PartName=\"/docProps/core.xml\" "
         "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>";
  out += "\n</Types>";
  return out;
}

// The values are written as they are, so they must hold no character that XML escapes; the callers
// here pass fixed text.
std::string relationship(std::string_view id, std::string_view type, std::string_view target) {
  return std::string("\n<Relationship Id=\"").append(id).append("\" Type=\"").append(type).append("\" Target=\"")
      .append(target).append("\"/>");
}

// A reader starts from these links: rId1 leads to the main document, rId2 to the title and dates.
std::string packageRels() {
  std::string out(declaration);
  out += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  out += relationship("rId1", std::string(relTypes) + "/officeDocument", "word/document.xml");
  out += relationship("rId2", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
                      "docProps/core.xml");
  out += "\n</Relationships>";
  return out;
}

// Targets are relative to the word/ folder. "rFoot" must stay the same as the r:id in
// documentPart's footerReference, or the footer is lost. Call this once the body is built, when
// docPics is complete.
std::string documentRels(const DocPics& docPics) {
  std::string out(declaration);
  out += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  out += relationship("rStyles", std::string(relTypes) + "/styles", "styles.xml");
  out += relationship("rFoot", std::string(relTypes) + "/footer", "footer1.xml");
  out += "\n";
  out += picRels(docPics);  // each entry ends its own line
  out += "</Relationships>";
  return out;
}

std::string documentPart(const std::string& body) {
  std::string out(declaration);
  // Leaves room for the wrapper around the body, so a large body is copied in without the string
  // growing again.
  out.reserve(body.size() + 1000);
  out.append("<w:document xmlns:w=\"").append(wordNS).append("\" xmlns:r=\"").append(relTypes).append(
      "\" xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\"><w:body>");
  out += body;
  // The section properties must be the last element of the body. Lengths are in twentieths of a
  // point: 11906 by 16838 is A4, and a margin of 850 is 42.5 pt, about 15 mm.
  out += "<w:sectPr><w:footerReference w:type=\"default\" r:id=\"rFoot\"/><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
         "<w:pgMar w:top=\"850\" w:right=\"850\" w:bottom=\"850\" w:left=\"850\" w:header=\"400\" w:footer=\"400\" "
         "w:gutter=\"0\"/><w:bidi/></w:sectPr></w:body></w:document>";
  return out;
}

std::string stylesPart() {
  std::string out(declaration);
  out.append("<w:styles xmlns:w=\"").append(wordNS).append("\">");
  // Font sizes are in half points, so 24 is 12 pt. With lineRule "auto" the line value counts
  // 240ths of a line: 276 is 1.15 lines. The space after, 120 twentieths, is 6 pt.
  out += "\n<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/>"
         "<w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/><w:lang w:val=\"he-IL\" w:bidi=\"he-IL\"/></w:rPr></w:rPrDefault>"
         "<w:pPrDefault><w:pPr><w:bidi/><w:spacing w:after=\"120\" w:line=\"276\" w:lineRule=\"auto\"/></w:pPr>"
         "</w:pPrDefault></w:docDefaults>";
  out += "\n<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
         "<w:pPr><w:bidi/></w:pPr></w:style>";
  // bodyXML refers to the headings by these style ids. Their sizes, 44 and 30 half points, are 22
  // and 15 pt, the same numbers bodyXML passes for "h1" and "h2", so change them together.
  out += "\n<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/>"
         "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/>"
         "<w:pPr><w:keepNext/><w:bidi/><w:outlineLvl w:val=\"0\"/></w:pPr>"
         "<w:rPr><w:b/><w:bCs/><w:sz w:val=\"44\"/><w:szCs w:val=\"44\"/></w:rPr></w:style>";
  out += "\n<w:style w:type=\"paragraph\" w:styleId=\"Heading2\"><w:name w:val=\"heading 2\"/>"
         "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/>"
         "<w:pPr><w:keepNext/><w:bidi/><w:spacing w:before=\"200\"/><w:outlineLvl w:val=\"1\"/></w:pPr>"
         "<w:rPr><w:b/><w:bCs/><w:sz w:val=\"30\"/><w:szCs w:val=\"30\"/></w:rPr></w:style>";
  out += "\n</w:styles>";
  return out;
}

// Writes the credit as one centred paragraph with the body's paragraph writer. The root declares
// only the `w` prefix and the package has no relationships for the footer, so a picture run would
// not work here.
std::string footerPart(std::string_view credit, DocPics& docPics) {
  DocRun line;
  line.text = credit;
  line.color = "7A7A86";
  line.size = 9;
  std::string out(declaration);
  out.append("<w:ftr xmlns:w=\"").append(wordNS).append("\">");
  out += paraXMLKeep({line}, "", "center", 9, 0, false, docPics);
  out += "</w:ftr>";
  return out;
}

// The title and creator go through xmlText as free text; the stamp needs no escaping, being only
// digits and punctuation from docxStamp. Created and modified are the same moment.
std::string corePart(std::string_view title, const std::string& stamp) {
  std::string out(declaration);
  out += "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">";
  out += "\n<dc:title>" + xmlText(title) + "</dc:title>";
  out += "<dc:creator>" + xmlText(std::string(tolvik::appTitle) + " · Vorlen") + "</dc:creator>";
  out += "\n<dcterms:created xsi:type=\"dcterms:W3CDTF\">" + stamp + "</dcterms:created>";
  out += "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + stamp + "</dcterms:modified>";
  out += "\n</cp:coreProperties>";
  return out;
}

// A break must sit in a run inside a paragraph, so a page break costs one paragraph of its own.
constexpr std::string_view pageBreak = "<w:p><w:pPr><w:bidi/></w:pPr><w:r><w:br w:type=\"page\"/></w:r></w:p>";

// The cells a table is written with: every row padded to the widest.
std::size_t paddedCells(const DocBlock& table) {
  std::size_t widest = 0;
  for (const auto& row : table.rows) widest = std::max(widest, row.size());
  // One row of 1,000 cells and 999 rows of one hold 1,999 cells but count as 1,000 * 1,000 =
  // 1,000,000. No rows, or only empty ones, give 0.
  return table.rows.size() * widest;
}

// The body's markup, or nothing when a table or the whole passes its bound.
std::optional<std::string> bodyXML(const std::vector<DocBlock>& blocks, DocPics& docPics) {
  std::string body;
  // A block whose `t` is none of these adds nothing and is not an error.
  for (const DocBlock& block : blocks) {
    if (block.t == "p") {
      // A space of 0 counts as not set and becomes 6. `keep` is passed on for "p" only; headings
      // pass false.
      body += paraXMLKeep(block.runs, "", block.align, 12, block.space != 0 ? block.space : 6, block.keep, docPics);
    } else if (block.t == "h1") {
      body += paraXMLKeep(block.runs, "Heading1", block.align, 22, 8, false, docPics);
    } else if (block.t == "h2") {
      body += paraXMLKeep(block.runs, "Heading2", block.align, 15, 6, false, docPics);
    } else if (block.t == "break") {
      body += pageBreak;
    } else if (block.t == "table") {
      // Counted before tableXML runs, since padding can turn a short request into a huge table.
      if (paddedCells(block) > docxTableCellLimit) return std::nullopt;
      body += tableXML(block, docPics);
    }
    // Checked after each block, so the body can pass the limit by the last block's markup before
    // the build stops.
    if (body.size() > docxDocumentLimit) return std::nullopt;
  }
  return body;
}

}  // namespace

// The time is UTC, as the closing Z says, for example 2024-05-06T07:08:09Z.
std::string docxStamp(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  // floor, unlike a plain cast, also rounds times before 1970 down, so the time of day below is
  // never negative.
  auto seconds = floor<std::chrono::seconds>(time);
  auto day = floor<days>(seconds);
  year_month_day date{day};
  hh_mm_ss clock{seconds - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text;
}

tolvik::Result<std::string> makeDocx(std::string_view title, std::string_view credit,
                                     const std::vector<DocBlock>& blocks) {
  // Held until the function returns, so packing the archive is covered too.
  std::lock_guard<std::mutex> hold(docxLock);
  DocPics docPics;
  // Comes first: it collects the pictures that documentRels and the media entries need, and a
  // document over its bounds fails before the other parts are made.
  std::optional<std::string> built = bodyXML(blocks, docPics);
  if (!built) return tolvik::Failure{std::string(docxFailedMessage)};
  const std::string body = std::move(*built);
  const std::string footer = footerPart(credit, docPics);
  const std::string stamp = docxStamp(std::chrono::system_clock::now());

  // The entries below pick these by position, so a part added or moved here changes their indexes.
  const std::string parts[] = {contentTypes(), packageRels(), documentRels(docPics), documentPart(body),
                               stylesPart(),   footer,        corePart(title, stamp)};
  // These paths must match the part names in contentTypes and the targets in the two relationship
  // parts.
  std::vector<ZipEntry> entries = {
      {"[Content_Types].xml", parts[0]}, {"_rels/.rels", parts[1]},        {"word/_rels/document.xml.rels", parts[2]},
      {"word/document.xml", parts[3]},   {"word/styles.xml", parts[4]},    {"word/footer1.xml", parts[5]},
      {"docProps/core.xml", parts[6]},
  };
  // File names count from 1, so docPics[0] becomes word/media/pic1 with its extension; picRels
  // must give the same names.
  for (std::size_t i = 0; i < docPics.size(); ++i) {
    entries.push_back({"word/media/pic" + std::to_string(i + 1) + "." + docPics[i].ext, docPics[i].data, true});
  }
  return zipArchive(entries);
}

}  // namespace documents
