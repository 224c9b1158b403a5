// The shared patterns: one table of inputs, each run through every pattern, with what each one
// gives. The expectations are those of the patterns as written: `.` stops at a line break, `^`
// and `$` hold only at the ends of the text, `\d` is an ASCII digit.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/patterns.h"
#include "common/spaces.h"

namespace {

using tolvik::firstGroup;
using tolvik::matchesWhole;
using tolvik::patterns;

// What one input gives under each pattern: the anchored ones tell whether the whole text matches,
// the searched ones give their first group (nothing when absent), and unsafeName gives the text
// with each run replaced by one space. Any pattern left out of `whole` and `group` must not match.
struct PatternCase {
  std::string input;
  std::vector<std::string> whole;                    // dayKey, hexColour, imageData that match
  std::map<std::string, std::string> group;          // token, version, app: their first group
  std::string unsafeReplaced;                        // empty means: the input unchanged
};

TEST(Patterns, EveryInputThroughEveryPattern) {
  const std::vector<PatternCase> cases = {
      {"2024-01-02", {"dayKey"}, {}, ""},
      {"2024-1-02", {}, {}, ""},
      {"2024-01-02\n", {}, {}, "2024-01-02 "},                          // no line break after the end
      {"\n2024-01-02", {}, {}, " 2024-01-02"},
      {"x2024-01-02", {}, {}, ""},
      {"2024-01-022", {}, {}, ""},
      {"\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA4-01-02", {}, {}, ""},  // Arabic-Indic digits are not \d
      {"7A7A86", {"hexColour"}, {}, ""},
      {"dddddd", {"hexColour"}, {}, ""},
      {"7A7A8G", {}, {}, ""},
      {"7A7A86\n", {}, {}, "7A7A86 "},
      {"7A7A86 ", {}, {}, ""},
      {"data:image/png;base64,AAAA", {"imageData"}, {}, "data image png;base64,AAAA"},
      {"data:image/jpeg;base64,/9j/", {"imageData"}, {}, "data image jpeg;base64, 9j "},
      {"data:image/gif;base64,AAAA", {}, {}, "data image gif;base64,AAAA"},
      {"data:image/PNG;base64,AAAA", {}, {}, "data image PNG;base64,AAAA"},
      {"data:image/png;base64,", {}, {}, "data image png;base64,"},
      {"data:image/png;base64,AA\nAA", {}, {}, "data image png;base64,AA AA"},  // `.` stops at \n
      {"data:image/png;base64,AAAA\n", {}, {}, "data image png;base64,AAAA "},
      {"\ndata:image/png;base64,AAAA", {}, {}, " data image png;base64,AAAA"},
      {"<html>\n<div data-app=\"VorlenTolvik\" data-version=\"1.0.0\">\n<script>var TOKEN = \"0a1b\";\n",
       {},
       {{"app", "VorlenTolvik"}, {"version", "1.0.0"}, {"token", "0a1b"}},
       " html div data-app= VorlenTolvik  data-version= 1.0.0 script var TOKEN =  0a1b ; "},
      {"data-app=\"Vorlen Tolvik\" data-version=\"1.0-beta\" var TOKEN = \"0A1B\"", {}, {},
       "data-app= Vorlen Tolvik  data-version= 1.0-beta  var TOKEN =  0A1B "},
      {"data-app=\"\" data-app=\"First\" data-app=\"Second\" data-version=\"2\" data-version=\"3\"",
       {},
       {{"app", "First"}, {"version", "2"}},
       "data-app=  data-app= First  data-app= Second  data-version= 2  data-version= 3 "},
      {"var TOKEN = \"ff\" var TOKEN = \"ee\"", {}, {{"token", "ff"}}, "var TOKEN =  ff  var TOKEN =  ee "},
      {"a<b>c", {}, {}, "a b c"},
      {"a<>:\"/\\|?*b", {}, {}, "a b"},
      {std::string("a\0\x01\x1f" "b", 5), {}, {}, "a b"},
      {"a\x7f" "b", {}, {}, ""},                               // DEL is allowed in names
      {"\xD7\x97\xD7\x9C\xD7\x94|\xD7\x91", {}, {}, "\xD7\x97\xD7\x9C\xD7\x94 \xD7\x91"},
  };
  const tolvik::Patterns& p = patterns();
  const std::map<std::string, const tolvik::Pattern*> anchored = {
      {"dayKey", &p.dayKey}, {"hexColour", &p.hexColour}, {"imageData", &p.imageData}};
  const std::map<std::string, const tolvik::Pattern*> searched = {
      {"token", &p.token}, {"version", &p.version}, {"app", &p.app}};
  for (const PatternCase& c : cases) {
    for (const auto& [name, pattern] : anchored) {
      const bool expected = std::find(c.whole.begin(), c.whole.end(), name) != c.whole.end();
      EXPECT_EQ(matchesWhole(*pattern, c.input), expected) << name << " on " << c.input;
    }
    for (const auto& [name, pattern] : searched) {
      const auto found = c.group.find(name);
      const std::optional<std::string> expected =
          found == c.group.end() ? std::nullopt : std::optional<std::string>(found->second);
      EXPECT_EQ(firstGroup(*pattern, c.input), expected) << name << " on " << c.input;
    }
    EXPECT_EQ(tolvik::replaceMatches(c.input, p.unsafeName, " "), c.unsafeReplaced.empty() ? c.input : c.unsafeReplaced)
        << "unsafeName on " << c.input;
  }
}

TEST(Patterns, PictureAddressesOfManyMegabytesMatchInOnePass) {
  // Far beyond what a backtracking engine that recurses per character survives.
  for (std::size_t size : {std::size_t{100 * 1024}, std::size_t{30 * 1024 * 1024}}) {
    std::string address = "data:image/png;base64," + std::string(size, 'A');
    EXPECT_TRUE(matchesWhole(patterns().imageData, address)) << size;
    address.back() = '\n';
    EXPECT_FALSE(matchesWhole(patterns().imageData, address)) << size;
    address.back() = 'A';
    address[40] = '\n';
    EXPECT_FALSE(matchesWhole(patterns().imageData, address)) << size;
  }
}

TEST(Spaces, EachRunOfUnicodeWhiteSpaceBecomesOneSpace) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"a  b", "a b"},
      {"a\xC2\xA0\xE2\x80\x83 b", "a b"},           // no-break space, em space, space
      {"\xE3\x80\x80x\xE3\x80\x80", " x "},         // ideographic space
      {"a\xC2\x85" "b", "a b"},                     // NEL
      {"a\xE2\x80\xA8\xE2\x80\xA9" "b", "a b"},     // line and paragraph separators
      {"a\xE1\x9A\x80\xE2\x80\x8A\xE2\x80\xAF\xE2\x81\x9F" "b", "a b"},  // ogham, hair, narrow, maths
      {"a\xE2\x80\x8B" "b", "a\xE2\x80\x8B" "b"},  // zero-width space is not white space
      {"a\xE1\xA0\x8E" "b", "a\xE1\xA0\x8E" "b"},  // nor the Mongolian vowel separator
      {"a\tb", "a\tb"},                             // controls are the unsafe pattern's business
      {"a\x85\xA0" "b", "a\x85\xA0" "b"},          // lone continuation bytes are not characters
      {"a\xC0\xA0" "b", "a\xC0\xA0" "b"},          // nor an overlong form of a space
      {"a\xE2\x80 b", "a\xE2\x80 b"},              // a cut sequence stays, the space after it counts
      {"\xD7\x90 \xC2\xA0\xD7\x91", "\xD7\x90 \xD7\x91"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(tolvik::collapseSpaceRuns(input), expected) << input;
}

}  // namespace
