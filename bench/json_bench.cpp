// JSON layer throughput: compacting and escaping a stored document, decoding a large request.
#include <benchmark/benchmark.h>

#include <string>

#include "json/json.h"

namespace {

// A register-like document of about `bytes` bytes, indented, with Hebrew text; one item in ten
// has characters that the reply escapes.
std::string document(std::size_t bytes) {
  std::string d = "{\n  \"items\": [\n";
  int i = 0;
  // The size is checked before an item is added, so the text ends past `bytes` by up to one item
  // and the closing lines.
  while (d.size() < bytes) {
    // True for i = 0, 10, 20 and so on; read here because the next statement advances i.
    const bool odd = i % 10 == 0;
    d += "    {\"id\": \"it" + std::to_string(i++) + "\", \"kind\": \"mezuzah\", \"name\": \"" +
         (odd ? "מזוזה <חדר שינה> & מרפסת" : "מזוזה בחדר השינה של הילדים") +
         "\", \"owner\": \"p17\", \"months\": 42, \"checks\": [{\"day\": \"2024-05-06\", "
         "\"result\": \"ok\", \"cost\": 120, \"by\": \"הרב כהן\", \"note\": \"" +
         (odd ? "הכל כשר \\\"בסדר\\\"" : "נבדק ונמצא כשר") + "\"}, {\"day\": \"2021-01-02\", \"result\": \"fixed\"}]},\n";
  }
  // Each item ends in a comma, so an empty object closes the list and keeps the JSON valid.
  d += "    {}\n  ]\n}";
  return d;
}

void compactAndEscapeStored(benchmark::State& state) {
  // Made compact once, outside the timing, so the loop measures raw() alone. The rate counts the
  // compact size, which is below the 30,000,000 bytes asked for.
  const std::string doc = json::compact(document(30u * 1000 * 1000));
  for (auto _ : state) {
    json::Writer w;
    w.raw(doc);
    benchmark::DoNotOptimize(w.text().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(compactAndEscapeStored)->Unit(benchmark::kMillisecond);

// The same document indented, white space after every colon and comma.
void compactAndEscapeIndented(benchmark::State& state) {
  const std::string doc = document(30u * 1000 * 1000);
  for (auto _ : state) {
    json::Writer w;
    w.raw(doc);
    benchmark::DoNotOptimize(w.text().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(compactAndEscapeIndented)->Unit(benchmark::kMillisecond);

// The document's checks also carry `result` and `by`, which have no field here, and have no `ok`;
// the second check of an item lacks `cost` and `note` too. Decoding therefore meets unknown and
// absent members.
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
    // A new Register each pass, so allocating and freeing the records is part of the time.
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

// Nearly the same bytes as decodeRecords, but taken as one Raw value instead of records, so the
// two rates can be compared.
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
