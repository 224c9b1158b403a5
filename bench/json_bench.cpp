// JSON layer throughput: compacting and escaping a stored document, decoding a large request.
#include <benchmark/benchmark.h>

#include <string>

#include "json/json.h"

namespace {

// A register-like document of about `bytes` bytes, pretty-printed, with Hebrew and characters
// that need escapes.
std::string document(std::size_t bytes) {
  std::string d = "{\n  \"items\": [\n";
  int i = 0;
  while (d.size() < bytes) {
    d += "    {\"id\": \"it" + std::to_string(i++) +
         "\", \"name\": \"מזוזה <חדר שינה> & מרפסת\", \"months\": 42, \"checks\": [{\"day\": \"2024-05-06\", "
         "\"ok\": true, \"cost\": 120.5, \"note\": \"הכל כשר \\\"בסדר\\\"\"}, {\"day\": \"2021-01-02\", \"ok\": false}]},\n";
  }
  d += "    {}\n  ]\n}";
  return d;
}

void compactAndEscape(benchmark::State& state) {
  const std::string doc = document(30u * 1000 * 1000);
  for (auto _ : state) {
    json::Writer w;
    w.raw(doc);
    benchmark::DoNotOptimize(w.text().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(compactAndEscape)->Unit(benchmark::kMillisecond);

struct Check {
  std::string day, note;
  bool ok = false;
  double cost = 0;
};
json::Fields describe(Check& c) { return {{"day", c.day}, {"note", c.note}, {"ok", c.ok}, {"cost", c.cost}}; }
struct Item {
  std::string id, name;
  int64_t months = 0;
  std::vector<Check> checks;
};
json::Fields describe(Item& i) { return {{"id", i.id}, {"name", i.name}, {"months", i.months}, {"checks", i.checks}}; }
struct Register {
  std::vector<Item> items;
};
json::Fields describe(Register& r) { return {{"items", r.items}}; }

void decodeRecords(benchmark::State& state) {
  const std::string body = document(40u * 1024 * 1024);
  for (auto _ : state) {
    Register r;
    if (!json::decode(body, r)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(r.items.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(decodeRecords)->Unit(benchmark::kMillisecond);

struct Wrapped {
  json::Raw data;
};
json::Fields describe(Wrapped& w) { return {{"data", w.data}}; }

void decodeRawMember(benchmark::State& state) {
  const std::string body = "{\"data\":" + document(40u * 1024 * 1024) + "}";
  for (auto _ : state) {
    Wrapped w;
    if (!json::decode(body, w)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(w.data.text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(decodeRawMember)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
