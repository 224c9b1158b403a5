#pragma once
// The Word package writer: turns a Doc into the bytes of a right-to-left Hebrew .docx (A4, Arial,
// a normal and two heading styles, fixed-layout tables, inline PNG and JPEG pictures, a grey
// credit line in every page's footer), built wholly in memory.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/outcome.h"
#include "documents/docx_model.h"

namespace documents {

// One picture met during a build. Its number is its place in the build's list, counted from 1; it
// names the picture's part, its relationship and its drawing ids.
struct DocPic {
  std::string ext;   // "png" or "jpg"
  std::string data;  // the decoded bytes
};
using DocPics = std::vector<DocPic>;

// The message of every Word document that could not be built or saved.
inline constexpr std::string_view docxFailedMessage = "שמירת קובץ ה-Word לא הצליחה";

// Bounds of a build. A table's rows are padded to its widest row, so its cells count as rows times
// the widest row; the document is the body's markup ("word/document.xml").
inline constexpr std::size_t docxTableCellLimit = 100'000;
inline constexpr std::size_t docxDocumentLimit = 64 * 1024 * 1024;

// The package's bytes; docxFailedMessage past a bound (nothing is built then), or the failure of
// the ZIP writing. One build runs at a time.
tolvik::Result<std::string> makeDocx(std::string_view title, std::string_view credit,
                                     const std::vector<DocBlock>& blocks);

// ---- the pieces of the markup, each appending the pictures it meets to `docPics` ----

// One paragraph; `style` may be empty, `align` centres only when exactly "center"; sizes in points.
std::string paraXMLKeep(const std::vector<DocRun>& runs, std::string_view style, std::string_view align,
                        int64_t defaultSize, int64_t spaceAfter, bool keepNext, DocPics& docPics);
// One run; empty for an unusable picture.
std::string runXML(int64_t defaultSize, const DocRun& run, DocPics& docPics);
// The run of a picture, after recording it; empty when "img" is no usable PNG or JPEG data address.
std::string picXML(const DocRun& run, DocPics& docPics);
// A table and the spacer paragraph after it; empty for a table without cells.
std::string tableXML(const DocBlock& table, DocPics& docPics);
// The relationship entries of the recorded pictures, one per line.
std::string picRels(const DocPics& docPics);
// Text escaped for XML character data; characters XML cannot hold and broken UTF-8 become U+FFFD.
std::string xmlText(std::string_view text);

// The core properties' time stamp: "YYYY-MM-DDTHH:MM:SSZ" in UTC.
std::string docxStamp(std::chrono::system_clock::time_point time);

}  // namespace documents
