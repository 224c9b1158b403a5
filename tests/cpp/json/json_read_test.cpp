/*
 * Checks the JSON reader in two layers. json::firstValue and json::FirstValueScan find where the
 * first value of a text begins and ends, and share one table of cases so that the two can be held
 * to the same answers. json::decode then fills C++ fields through the name and reference pairs
 * that describe gives for a record. The remaining tests cover nulls, key case, wrong types, broken
 * text, nesting depth and a body of 40 MiB.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "json/json.h"

namespace {

struct Inner {
  std::string name;
  int64_t count = 0;
};
// The pairs refer to the members of r, so decoding writes straight into the record, which must
// outlive the returned Fields.
json::Fields describe(Inner& r) { return {{"name", r.name}, {"count", r.count}}; }

// Has one member for each kind of field the decoder is tested with. The starting values show
// through wherever the input has no value for a member.
struct Record {
  std::string text;
  int64_t whole = 0;
  double real = 0;
  bool flag = false;
  json::Raw raw;
  std::vector<std::string> list;
  // Tells an empty list from none: [] gives an engaged, empty vector, while null leaves it without
  // a value.
  std::optional<std::vector<std::string>> maybe;
  std::vector<Inner> inner;
  std::vector<std::vector<Inner>> grid;
  std::map<std::string, bool> seen;
};
json::Fields describe(Record& r) {
  return {{"text", r.text},   {"whole", r.whole}, {"real", r.real},   {"flag", r.flag},
          {"raw", r.raw},     {"list", r.list},   {"maybe", r.maybe}, {"inner", r.inner},
          {"grid", r.grid},   {"seen", r.seen}};
}

// One input and the exact text of its first value; nullopt means that no complete value stands at
// the start.
struct FirstValueCase {
  std::string text;
  std::optional<std::string> value;
};
// The expected texts keep the spacing inside a value but not the white space before it. Several
// inputs stop in the middle of a string, escape, number, word or object, which matters most to the
// scan that gets its text in pieces.
const FirstValueCase firstValueCases[] = {
      {"  {\"a\" : [1, 2 ]}  trailing garbage", "{\"a\" : [1, 2 ]}"},
      {"\n\t\r 42 43", "42"},
      {"\"x\\u00e9\\n\"rest", "\"x\\u00e9\\n\""},
      {"[[], {}, [{}]]]", "[[], {}, [{}]]"},
      {"-0.5e+10,", "-0.5e+10"},
      {"true", "true"},
      {"null x", "null"},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"01", "0"},  // the first value is 0; what follows is not read
      {"{\"a\":1,}", std::nullopt},
      {"[1,]", std::nullopt},
      {"[1 2]", std::nullopt},
      {"{'a':1}", std::nullopt},
      {"\"tab\there\"", std::nullopt},      // raw control character
      {"\"bad \\x escape\"", std::nullopt},
      {"\"\\u12G4\"", std::nullopt},
      {"+1", std::nullopt},
      {"1.", std::nullopt},
      {".5", std::nullopt},
      {"1e", std::nullopt},
      {"tru", std::nullopt},
      {"NaN", std::nullopt},
      {"{\"a\" 1}", std::nullopt},
      {"[", std::nullopt},
      {"\"unterminated", std::nullopt},
      {"[true,false,null] ", "[true,false,null]"},
      {"{\"k\" : \"v\\\"\\u05D0\",\"n\":[1,{\"x\":-0},12.25E-3]}x", "{\"k\" : \"v\\\"\\u05D0\",\"n\":[1,{\"x\":-0},12.25E-3]}"},
      {"123", "123"},
      {"1e+", std::nullopt},
      {"[-]", std::nullopt},
      {"\"\\", std::nullopt},
      {"\"\\u12", std::nullopt},
      {"{\"a\":", std::nullopt},
      {"{\"a\"", std::nullopt},
      {"{\"a\":1", std::nullopt},
      {"nul", std::nullopt},
      {"[truex]", std::nullopt},
};

TEST(JsonFirstValue, TakesTheFirstValueAndIgnoresTheRest) {
  for (const auto& c : firstValueCases) {
    const auto got = json::firstValue(c.text);
    EXPECT_EQ(got.has_value(), c.value.has_value()) << c.text;
    if (got && c.value) {
      EXPECT_EQ(std::string(*got), *c.value) << c.text;
    }
  }
}

// The text arriving cut at every byte, once in two pieces and once a byte at a time.
TEST(JsonFirstValue, AScanMadeWhileTheTextArrivesFindsTheSameValue) {
  // Compares addresses as well as lengths, so the scan must return a view into the very text given
  // to end, not into a copy or an earlier piece.
  auto expectSame = [](const std::string& text, const std::optional<std::string_view>& got, const std::string& how) {
    const auto whole = json::firstValue(text);
    ASSERT_EQ(got.has_value(), whole.has_value()) << text << " " << how;
    if (got) {
      EXPECT_EQ(got->data(), whole->data()) << text << " " << how;
      EXPECT_EQ(got->size(), whole->size()) << text << " " << how;
    }
  };
  for (const auto& c : firstValueCases) {
    // The cut runs from 0 to the full size, both included, so the scan also meets an empty first
    // piece and a text that had already arrived whole.
    for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
      json::FirstValueScan scan;
      scan.more(std::string_view(c.text).substr(0, cut));
      expectSame(c.text, scan.end(c.text), "cut at " + std::to_string(cut));
    }
    json::FirstValueScan bytes;
    // more takes the whole text received so far, not just the new bytes: for "123" it is given "",
    // "1", "12" and "123".
    for (std::size_t size = 0; size <= c.text.size(); ++size) bytes.more(std::string_view(c.text).substr(0, size));
    expectSame(c.text, bytes.end(c.text), "byte by byte");
  }
  const std::string deep = std::string(json::maxDepth + 1, '[') + std::string(json::maxDepth + 1, ']');
  // Taking one bracket off each end leaves exactly maxDepth levels, the deepest nesting that is
  // accepted.
  const std::string allowed = deep.substr(1, deep.size() - 2);
  for (const std::string& text : {deep, allowed}) {
    json::FirstValueScan scan;
    // The first half is just the opening brackets, so the depth must be remembered from more to
    // end.
    scan.more(std::string_view(text).substr(0, text.size() / 2));
    expectSame(text, scan.end(text), "deep");
  }
}

TEST(JsonFirstValue, DeepNestingIsBadInputNotACrash) {
  EXPECT_FALSE(json::firstValue(std::string(100000, '[')));
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // These brackets are balanced, so depth alone is the reason for refusal; the unclosed run above
  // would fail in any case.
  EXPECT_FALSE(json::firstValue(deep));
  const std::string allowed = std::string(json::maxDepth, '[') + std::string(json::maxDepth, ']');
  EXPECT_TRUE(json::firstValue(allowed));
  Record r;
  EXPECT_FALSE(json::decode("{\"raw\":" + deep + "}", r));
  // The limit holds for a member that no field asks for, since its value must still be read
  // through to find its end.
  EXPECT_FALSE(json::decode("{\"unknown\":" + deep + "}", r));
}

TEST(JsonDecode, FillsEveryKindOfField) {
  Record r;
  ASSERT_TRUE(json::decode(R"({"text":"שלום \u0026 \ud83d\ude00","whole":-12,"real":2.5e1,"flag":true,
      "raw": { "kept" : [ 1,2 ] } ,"list":["a","b"],"maybe":[],"inner":[{"name":"x","count":3},{"NAME":"y"}],
      "grid":[[],[{"count":1}]],"seen":{"b":true,"a":false},"extra":{"ignored":[1,{"deep":null}]}} tail)", r));
  EXPECT_EQ(r.text, "שלום & \xF0\x9F\x98\x80");
  EXPECT_EQ(r.whole, -12);
  EXPECT_DOUBLE_EQ(r.real, 25);
  EXPECT_TRUE(r.flag);
  EXPECT_TRUE(r.raw.present);
  // The raw text runs from the first to the last character of the value: inner spaces stay, the
  // spaces around it are dropped.
  EXPECT_EQ(r.raw.text, "{ \"kept\" : [ 1,2 ] }");
  EXPECT_EQ(r.list, (std::vector<std::string>{"a", "b"}));
  ASSERT_TRUE(r.maybe);
  EXPECT_TRUE(r.maybe->empty());
  ASSERT_EQ(r.inner.size(), 2u);
  EXPECT_EQ(r.inner[0].name, "x");
  EXPECT_EQ(r.inner[0].count, 3);
  EXPECT_EQ(r.inner[1].name, "y");  // matched without regard to case
  ASSERT_EQ(r.grid.size(), 2u);
  EXPECT_TRUE(r.grid[0].empty());
  EXPECT_EQ(r.grid[1][0].count, 1);
  EXPECT_EQ(r.seen, (std::map<std::string, bool>{{"a", false}, {"b", true}}));
}

TEST(JsonDecode, AbsentAndNullLeaveFieldsEmpty) {
  Record r;
  ASSERT_TRUE(json::decode(R"({"text":null,"whole":null,"list":null,"maybe":null,"inner":null})", r));
  EXPECT_EQ(r.text, "");
  EXPECT_EQ(r.whole, 0);
  EXPECT_FALSE(r.maybe);
  EXPECT_FALSE(r.raw.present);  // absent raw: no text at all

  Record n;
  ASSERT_TRUE(json::decode(R"({"raw":null})", n));
  // A raw field keeps a null as the text "null", so a caller can tell it from a member that was
  // not sent.
  EXPECT_TRUE(n.raw.present);
  EXPECT_EQ(n.raw.text, "null");

  Record whole;
  EXPECT_TRUE(json::decode("null", whole));
  EXPECT_TRUE(json::decode("  {}", whole));
}

TEST(JsonDecode, ExactKeyWinsOverOtherCase) {
  struct Two {
    std::string lower, upper;
  };
  Two t;
  const json::Fields fields{{"id", t.lower}, {"ID", t.upper}};
  // "ID" equals the second field exactly and goes there, though "id" comes first in the list and
  // would match without case.
  ASSERT_TRUE(json::decode(R"({"ID":"exact","iD":"folded"})", fields));
  EXPECT_EQ(t.upper, "exact");
  EXPECT_EQ(t.lower, "folded");  // no exact "iD": the first field equal without case takes it
}

TEST(JsonDecode, WrongTypesFailTheWholeRead) {
  // Whole numbers must be written as such: 1e2 is refused although it equals 100, and the row of
  // nines is beyond int64_t. The list also holds bodies that are not objects and bodies with
  // broken syntax.
  const char* bad[] = {
      R"({"whole":"12"})",       R"({"whole":1.5})",       R"({"whole":1e2})",
      R"({"whole":99999999999999999999})",                  R"({"text":12})",
      R"({"flag":"true"})",      R"({"list":{}})",         R"({"list":[1]})",
      R"({"inner":[{"count":"x"}]})",                       R"({"seen":{"a":1}})",
      R"({"maybe":"x"})",        R"({"real":"1"})",        R"([])",
      R"("text")",               R"(12)",                  "",
      R"({"text":"a" "whole":1})", R"({"text":"a",})",     R"({"grid":[[] []]})",
      R"({"list":["a",]})",      R"({"raw":})",
  };
  for (const char* body : bad) {
    Record r;
    EXPECT_FALSE(json::decode(body, r)) << body;
  }
}

TEST(JsonDecode, StringsRepairBrokenText) {
  std::string s;
  // A lone surrogate and an invalid byte both become U+FFFD; a pair joins.
  ASSERT_TRUE(json::decodeValue("\"a\\ud800b\xFFz\\ud83d\\ude00\"", s));
  // The literal is split before the b because a hex escape takes in as many hex digits as follow,
  // and b is one.
  EXPECT_EQ(s, "a\xEF\xBF\xBD" "b\xEF\xBF\xBDz\xF0\x9F\x98\x80");
  ASSERT_TRUE(json::decodeValue(R"("\"\\\/\b\f\n\r\t")", s));
  EXPECT_EQ(s, "\"\\/\b\f\n\r\t");
}

TEST(JsonDecode, LargeBodyDecodes) {
  std::string body = "{\"raw\":[";
  while (body.size() < 40u * 1024 * 1024) body += "{\"name\":\"שלום עולם\",\"n\":[1,2.5,-3e2,true,null]},";
  // The loop leaves a comma at the end, so an empty object closes the array as its last element.
  body += "{}],\"text\":\"end\"}";
  Record r;
  ASSERT_TRUE(json::decode(body, r));
  EXPECT_EQ(r.text, "end");
  // What is left after taking off the 21 characters around the raw value must be its full length,
  // so nothing was cut or rewritten.
  EXPECT_EQ(r.raw.text.size(), body.size() - std::string("{\"raw\":,\"text\":\"end\"}").size());
}

}  // namespace
