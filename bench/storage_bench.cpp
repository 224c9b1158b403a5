// Saving and reading back a data document at the limits of the data model (2,000 people, 5,000
// items with 60 checks each, about 30 MB), set against dd writing and syncing the same bytes.
//
//   TOLVIK_BENCH_DIR=/some/disk build/storage_bench --benchmark_filter="FirstSave|Dd" --benchmark_repetitions=5
//
// The folders live under $TOLVIK_BENCH_DIR (default: the temporary folder), so that the save and dd
// write to the same disk.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "shell/route.h"
#include "common/day_key.h"
#include "storage/data_store.h"
#include "storage/folders.h"

namespace {
namespace fs = std::filesystem;

std::string bigDocument() {
  std::string doc = "{\"people\":[";
  for (int p = 0; p < 2000; ++p) {
    if (p) doc += ',';
    doc += "{\"id\":\"p" + std::to_string(p) + "\",\"name\":\"ישראל ישראלי " + std::to_string(p) +
           "\",\"phone\":\"050-0000000\",\"note\":\"\"}";
  }
  doc += "],\"items\":[";
  for (int i = 0; i < 5000; ++i) {
    if (i) doc += ',';
    doc += "{\"id\":\"i" + std::to_string(i) + "\",\"kind\":\"mezuzah\",\"owner\":\"p" + std::to_string(i % 2000) +
           "\",\"place\":\"חדר שינה\",\"months\":12,\"note\":\"\",\"checks\":[";
    for (int c = 0; c < 60; ++c) {
      if (c) doc += ',';
      doc += "{\"id\":\"c" + std::to_string(i) + "-" + std::to_string(c) +
             "\",\"date\":\"2020-01-15\",\"result\":\"ok\",\"by\":\"הסופר\",\"cost\":40,\"note\":\"תקין\"}";
    }
    doc += "]}";
  }
  doc += "],\"settings\":{\"months\":{\"tefillin\":12,\"mezuzah\":42},\"warnDays\":30,\"scribe\":\"\"}}";
  return doc;
}

struct Setting {
  fs::path root;
  std::string document;
  fs::path documentFile;  // the document's bytes, dd's input
  tolvik::RouteTable table;

  Setting() {
    const char* base = std::getenv("TOLVIK_BENCH_DIR");
    root = fs::path(base && *base ? base : fs::temp_directory_path().string()) / "tolvik-storage-bench";
    fs::remove_all(root);
    fs::create_directories(root / "home");
    ::setenv("HOME", (root / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "home" / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "home" / "data").c_str(), 1);
    document = bigDocument();
    documentFile = root / "document.json";
    std::ofstream(documentFile, std::ios::binary) << document;
    tolvik::addStorageRoutes(table, tolvik::ServerContext{});
  }
  ~Setting() { fs::remove_all(root); }
};

Setting& setting() {
  static Setting s;
  return s;
}

tolvik::Outcome call(const std::string& route, const std::string& body = "") {
  tolvik::Request request;
  request.method = "POST";
  request.path = route;
  request.body = body;
  return setting().table.at(route).api(request);
}

// /api/data when the day has no backup yet: "data.json" and the day's backup, each synced.
void FirstSaveOfTheDay(benchmark::State& state) {
  Setting& s = setting();
  fs::path backup = fs::path(storage::backupDir()) / ("data-" + tolvik::todayKey() + ".json");
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(backup);
    state.ResumeTiming();
    tolvik::Outcome outcome = call("/api/data", s.document);
    if (outcome.kind != tolvik::Outcome::Kind::None) state.SkipWithError("save failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * static_cast<int64_t>(s.document.size()));
  state.counters["MB"] = static_cast<double>(s.document.size()) / 1e6;
}
BENCHMARK(FirstSaveOfTheDay)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The same bytes written and synced twice by dd, the yardstick of the save above.
void DdTwiceWithFsync(benchmark::State& state) {
  Setting& s = setting();
  std::string command;
  for (const char* name : {"dd-a.json", "dd-b.json"}) {
    command += "dd if='" + s.documentFile.string() + "' of='" + (s.root / name).string() +
               "' bs=1M conv=fsync status=none && ";
  }
  command += "true";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("dd failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * static_cast<int64_t>(s.document.size()));
}
BENCHMARK(DdTwiceWithFsync)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// /api/state with that document stored: read, checked and compacted into the reply.
void StateReadBack(benchmark::State& state) {
  Setting& s = setting();
  if (call("/api/data", s.document).kind != tolvik::Outcome::Kind::None) state.SkipWithError("save failed");
  for (auto _ : state) {
    tolvik::Outcome outcome = call("/api/state");
    if (outcome.kind != tolvik::Outcome::Kind::Value || outcome.json.size() < s.document.size() / 2) {
      state.SkipWithError("state without the document");
    }
    benchmark::DoNotOptimize(outcome.json.data());
  }
}
BENCHMARK(StateReadBack)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
