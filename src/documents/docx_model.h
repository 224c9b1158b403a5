#pragma once
// The Word document a window describes: a title, a footer credit line and a body of blocks whose
// text comes in runs. Read from JSON through the records' describe() functions; every value keeps
// its empty default when the member is absent, and the writer gives out-of-range values their
// defaults.
#include <cstdint>
#include <string>
#include <vector>

#include "json/json.h"

namespace documents {

// A piece of text with one look, or one picture (when `img` is not empty).
struct DocRun {
  std::string text;   // a line feed starts a new line within the paragraph
  std::string img;    // "data:image/png;base64,..." or "data:image/jpeg;base64,..."
  int64_t w = 0;      // picture width in points, 1 to 500, else 80
  int64_t h = 0;      // picture height in points, 1 to 700, else the width
  bool b = false;     // bold
  std::string color;  // six hexadecimal digits, else the default colour
  int64_t size = 0;   // font size in points, 1 to 96, else the default of the place
};

struct DocCell {
  std::vector<std::vector<DocRun>> paras;  // each paragraph a list of runs; none gives one empty
  std::string shade;                       // background, six hexadecimal digits, else none
};

// One block of the body; its kind `t` decides which of the other fields count.
struct DocBlock {
  std::string t;  // "p", "h1", "h2", "break" or "table"; any other kind is left out
  std::vector<DocRun> runs;               // p, h1, h2
  std::string align;                      // p, h1, h2: exactly "center" centres
  std::vector<std::vector<DocCell>> rows;  // table
  bool head = false;                      // table: the first row repeats on every page
  std::vector<int64_t> widths;            // table: column widths in percent
  int64_t height = 0;                     // table: least row height in points
  std::string border;                     // table: exactly "dashed" draws dashed lines
  int64_t space = 0;                      // p: space after in points, 0 for the default
  bool keep = false;                      // p: keep with next; table: keep rows together
  bool center = false;                    // table: centre every cell
};

struct Doc {
  std::string title;
  std::string credit;
  std::vector<DocBlock> blocks;
};

inline json::Fields describe(DocRun& r) {
  return {{"text", r.text}, {"img", r.img}, {"w", r.w},       {"h", r.h},
          {"b", r.b},       {"color", r.color}, {"size", r.size}};
}

inline json::Fields describe(DocCell& c) { return {{"paras", c.paras}, {"shade", c.shade}}; }

inline json::Fields describe(DocBlock& b) {
  return {{"t", b.t},           {"runs", b.runs},     {"align", b.align},   {"rows", b.rows},
          {"head", b.head},     {"widths", b.widths}, {"height", b.height}, {"border", b.border},
          {"space", b.space},   {"keep", b.keep},     {"center", b.center}};
}

inline json::Fields describe(Doc& d) {
  return {{"title", d.title}, {"credit", d.credit}, {"blocks", d.blocks}};
}

}  // namespace documents
