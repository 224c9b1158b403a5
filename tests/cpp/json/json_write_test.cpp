/*
 * Tests the JSON writer, whose chained calls build one compact text, and json::compact, which
 * strips spacing from existing JSON.
 */
#include <gtest/gtest.h>

#include "json/json.h"

namespace {

TEST(JsonWrite, StringsCarryTheReplyEscapes) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"a<b>&c", R"("a\u003cb\u003e\u0026c")"},
      {"line\u2028para\u2029", R"("line\u2028para\u2029")"},
      {"q\"b\\", R"("q\"b\\")"},
      {"\n\r\t\x01\x1f", R"("\n\r\t\u0001\u001f")"},
      {"שלום", "\"שלום\""},
      {"bad\xFF\xC3(", R"("bad\ufffd\ufffd(")"},
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},  // an encoded surrogate is not UTF-8
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
  };
  for (const auto& c : cases) {
    json::Writer w;
    w.string(c.in);
    EXPECT_EQ(w.text(), c.out) << c.in;
  }
}

TEST(JsonWrite, ObjectsArraysAndMaps) {
  json::Writer w;
  w.beginObject()
      .key("b")
      .integer(-5)
      .key("a")
      .boolMap({{"z", true}, {"a", false}, {"\xD7\x90", true}, {"B", true}})
      .key("list")
      .beginArray()
      .null()
      .boolean(false)
      .number(0.5)
      .stringList({})
      .beginObject()
      .endObject()
      .endArray()
      .key("raw")
      .raw(" { \"x\" : [ 1 , \"a <b> & \\u003c\" ] ,\n \"y\":\"\u2028\" } ")
      .endObject();
  EXPECT_EQ(w.text(),
            R"({"b":-5,"a":{"B":true,"a":false,"z":true,"א":true},"list":[null,false,0.5,[],{}],)"
            R"("raw":{"x":[1,"a \u003cb\u003e \u0026 \u003c"],"y":"\u2028"}})");
}

TEST(JsonWrite, StoredTextIsItsValueOrNull) {
  struct Case {
    std::string stored, written;
  };
  const Case cases[] = {
      {" {\"a\" : [1, \"<\"]}\n", "{\"a\":[1,\"\\u003c\"]}"},
      {"\"text\"", "\"text\""},
      {"{\"cut\": [1, 2", "null"},
      {"", "null"},
      {"[1] [2]", "null"},  // a stored file holds exactly one value
  };
  for (const auto& c : cases) {
    json::Writer w;
    w.beginArray().rawOrNull(c.stored).integer(7).endArray();
    EXPECT_EQ(w.text(), "[" + c.written + ",7]") << c.stored;
  }
}

TEST(JsonWrite, CompactKeepsValuesExactly) {
  // Numbers are copied as written: 2.50e3 does not become 2500.
  EXPECT_EQ(json::compact("[ 1 , 2.50e3 , \"  spaced  \\\" \" , { } ]"), "[1,2.50e3,\"  spaced  \\\" \",{}]");
  EXPECT_EQ(json::compact("\"a\\u2028\""), "\"a\\u2028\"");
  // The euro sign shares its first byte with U+2029 but must stay unescaped.
  EXPECT_EQ(json::compact("\"\xE2\x80\xA9\xE2\x82\xAC\""), "\"\\u2029\xE2\x82\xAC\"");
}

}  // namespace
