#pragma once
// Helpers for the Word tests: model builders, picture data addresses, reading a package back,
// and running the outside readers (python3, LibreOffice, poppler) when they are installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/base64.h"
#include "shell/web_texts.h"
#include "documents/docx_model.h"
#include "support/outside_programs.h"
#include "support/zip_reader.h"

namespace docx_test {

namespace fs = std::filesystem;
using documents::DocBlock;
using documents::DocCell;
using documents::DocRun;

inline DocRun text(std::string t) {
  DocRun run;
  run.text = std::move(t);
  return run;
}

inline DocRun picture(std::string address, int64_t w = 0, int64_t h = 0) {
  DocRun run;
  run.img = std::move(address);
  run.w = w;
  run.h = h;
  return run;
}

inline std::string pngAddress() { return "data:image/png;base64," + tolvik::base64Encode(web::logoPNG); }
inline std::string jpegAddress(std::string_view bytes) {
  return "data:image/jpeg;base64," + tolvik::base64Encode(bytes);
}

inline DocBlock paragraph(std::vector<DocRun> runs, std::string kind = "p") {
  DocBlock block;
  block.t = std::move(kind);
  block.runs = std::move(runs);
  return block;
}

inline DocCell cell(std::string t, std::string shade = "") {
  DocCell c;
  c.paras = {{text(std::move(t))}};
  c.shade = std::move(shade);
  return c;
}

inline DocBlock table(std::vector<std::vector<DocCell>> rows) {
  DocBlock block;
  block.t = "table";
  block.rows = std::move(rows);
  return block;
}

// How often `needle` stands in `haystack`.
inline int count(const std::string& haystack, const std::string& needle) {
  int n = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + needle.size())) ++n;
  return n;
}

// A fresh folder, removed at the end of the test.
struct TempDir {
  TempDir() {
    path = testing_support::freshTempDir("d-");
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

inline void writeBytes(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// The entries of a ZIP file, name and content, in archive order; a test fails on an archive that
// does not read cleanly (headers that disagree, a wrong offset, size or CRC-32).
inline std::vector<std::pair<std::string, std::string>> unzipAll(const fs::path& path) {
  testing_support::ZipReadResult read = testing_support::readZip(readBytes(path));
  EXPECT_EQ(read.problem, "") << path;
  std::vector<std::pair<std::string, std::string>> entries;
  for (auto& e : read.entries) entries.emplace_back(std::move(e.name), std::move(e.data));
  return entries;
}

inline std::string entry(const std::vector<std::pair<std::string, std::string>>& entries, const std::string& name) {
  for (const auto& [n, data] : entries)
    if (n == name) return data;
  return {};
}

using testing_support::CommandResult;
using testing_support::run;
using testing_support::systemProgram;

// Checks a package with Python's zipfile and XML parser: entry order, zero date and time, no extra
// field, Deflate, no archive comment, a clean CRC test, and every XML part well formed. Prints
// "ok" and the entry names, one a line, or what was wrong.
inline constexpr const char* packageCheckScript = R"py(
import struct, sys, zipfile, xml.dom.minidom
z = zipfile.ZipFile(sys.argv[1])
with open(sys.argv[1], 'rb') as f: data = f.read()
problems = []
if z.comment != b'': problems.append('archive comment')
bad = z.testzip()
if bad is not None: problems.append('crc ' + bad)
for i in z.infolist():
    if i.date_time != (1980, 0, 0, 0, 0, 0): problems.append('time %s %r' % (i.filename, i.date_time))
    if i.extra != b'': problems.append('extra ' + i.filename)
    if i.compress_type != zipfile.ZIP_DEFLATED: problems.append('stored ' + i.filename)
    head = struct.unpack('<4s5H3I2H', data[i.header_offset:i.header_offset + 30])
    if head[0] != b'PK\x03\x04' or head[3] != 8 or head[4] != 0 or head[5] != 0 or head[10] != 0:
        problems.append('local header ' + i.filename)
    if i.filename.endswith('.xml') or i.filename.endswith('.rels'):
        try: xml.dom.minidom.parseString(z.read(i))
        except Exception as e: problems.append('xml %s: %s' % (i.filename, e))
if not data[-22:].startswith(b'PK\x05\x06') or data[-2:] != b'\x00\x00': problems.append('end record')
print('\n'.join(problems) if problems else 'ok')
for i in z.infolist(): print(i.filename)
)py";

}  // namespace docx_test
