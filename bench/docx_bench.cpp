// Building a Word document of a 1,000-row, five-column table and 20 pictures of 50 KB; and the
// memory that a 10 KB request of one padded table takes (run it alone, since the peak is the
// process's own):
//
//   build/docx_bench --benchmark_filter=PaddedTable
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <random>

#include "common/base64.h"
#include "documents/docx.h"
#include "json/json.h"

namespace {

using namespace documents;

DocRun textRun(std::string text) {
  DocRun run;
  run.text = std::move(text);
  return run;
}

// 50 KB of picture bytes that do not compress, as real PNG data does not.
std::string pictureBytes(unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes = "\x89PNG\r\n\x1a\n";
  while (bytes.size() < 50 * 1024) bytes += static_cast<char>(random() & 0xFF);
  return bytes;
}

std::vector<DocBlock> largeDocument() {
  std::vector<DocBlock> blocks;
  DocBlock heading;
  heading.t = "h1";
  heading.runs = {textRun("רשימת הבדיקה")};
  blocks.push_back(heading);

  DocBlock table;
  table.t = "table";
  table.head = true;
  table.widths = {10, 30, 20, 20, 20};
  table.height = 18;
  for (int r = 0; r < 1000; ++r) {
    std::vector<DocCell> row;
    for (int c = 0; c < 5; ++c) {
      DocCell cell;
      cell.paras = {{textRun("תפילין של ראש " + std::to_string(r) + "/" + std::to_string(c))}};
      if (r == 0) cell.shade = "DDDDDD";
      row.push_back(std::move(cell));
    }
    table.rows.push_back(std::move(row));
  }
  blocks.push_back(std::move(table));

  DocBlock pictures;
  pictures.t = "p";
  for (unsigned i = 0; i < 20; ++i) {
    DocRun pic;
    pic.img = "data:image/png;base64," + tolvik::base64Encode(pictureBytes(i));
    pic.w = 100;
    pictures.runs.push_back(std::move(pic));
  }
  blocks.push_back(std::move(pictures));
  return blocks;
}

void BM_MakeDocxLargeTableAndPictures(benchmark::State& state) {
  const std::vector<DocBlock> blocks = largeDocument();
  std::size_t size = 0;
  for (auto _ : state) {
    tolvik::Result<std::string> bytes = makeDocx("בדיקה", "Tolvik", blocks);
    if (!bytes) state.SkipWithError("build failed");
    size = bytes ? bytes->size() : 0;
    benchmark::DoNotOptimize(size);
  }
  state.counters["package_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_MakeDocxLargeTableAndPictures)->Unit(benchmark::kMillisecond);

double peakMegabytes() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024;  // kilobytes on Linux
}

// The request body of /api/docx that pads one table to a million cells: one row of 1,000 cells and
// 999 rows of one (about 10 KB), decoded and built as the route does.
void BM_PaddedTableRequest(benchmark::State& state) {
  std::string wide, narrow;
  for (int i = 0; i < 1000; ++i) wide += std::string(i ? "," : "") + "{}";
  for (int i = 0; i < 999; ++i) narrow += ",[{}]";
  const std::string body = R"({"blocks":[{"t":"table","rows":[[)" + wide + "]" + narrow + "]}]}";
  const double before = peakMegabytes();
  bool built = false;
  for (auto _ : state) {
    Doc doc;
    if (!json::decode(body, doc)) state.SkipWithError("request unreadable");
    tolvik::Result<std::string> bytes = makeDocx(doc.title, doc.credit, doc.blocks);
    built = bytes.ok();
    benchmark::DoNotOptimize(built);
  }
  state.counters["request_bytes"] = static_cast<double>(body.size());
  state.counters["peak_MB_before"] = before;
  state.counters["peak_MB_after"] = peakMegabytes();
  state.counters["built"] = built ? 1 : 0;
}
BENCHMARK(BM_PaddedTableRequest)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
