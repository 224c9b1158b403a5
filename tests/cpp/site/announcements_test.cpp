// Reading the ads file: its shapes, the listing rules and the text of ids.
#include <gtest/gtest.h>

#include "site/announcements.h"
#include "site/versions.h"

namespace site {
namespace {

// Checks the reading of the ads file, the text form of ids and the comparison of version numbers,
// mostly with tables of input and expected result. The day is fixed here and passed to
// announcementsFrom, so the results do not depend on the clock. The ids helper reduces a result to
// its ids in order, which is enough to see what was listed and what was left out.
constexpr std::string_view today = "2024-05-10";

std::vector<std::string> ids(const std::vector<NewsAd>& ads) {
  std::vector<std::string> out;
  for (const NewsAd& ad : ads) out.push_back(ad.id);
  return out;
}

struct AdsShape {
  const char* name;
  const char* file;
  std::vector<std::string> ids;
};

class AdsFileShapes : public testing::TestWithParam<AdsShape> {};

TEST_P(AdsFileShapes, YieldTheListedAnnouncements) {
  // An empty expectation stands for two outcomes: a file that fails as a whole and one with
  // nothing to show. A title of 5 in the second entry loses the valid first one too, while an
  // entry with neither title nor text is dropped alone.
  EXPECT_EQ(ids(announcementsFrom(GetParam().file, today)), GetParam().ids);
}

// The names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Site, AdsFileShapes,
    testing::Values(
        AdsShape{"list", R"({"ads":[{"id":"a","title":"A"},{"id":"b","text":"B"}]})", {"a", "b"}},
        AdsShape{"single_object", R"({"id":"one","title":"T","body":"B"})", {"one"}},
        AdsShape{"empty_list_read_as_one_without_text", R"({"ads":[]})", {}},
        AdsShape{"empty_list_beside_an_announcement", R"({"ads":[],"id":"x","title":"X"})", {"x"}},
        AdsShape{"bare_array", R"([{"id":"a","title":"A"}])", {}},
        AdsShape{"null", "null", {}},
        AdsShape{"wrong_type_in_one_fails_the_list", R"({"ads":[{"id":"a","title":"A"},{"title":5}]})", {}},
        AdsShape{"ads_not_a_list_read_as_one", R"({"ads":"x","id":"s","title":"S"})", {"s"}},
        AdsShape{"element_not_an_object", R"({"ads":[{"id":"a","title":"A"},"b"]})", {}},
        AdsShape{"without_title_or_text_dropped", R"({"ads":[{"id":"a","link":"https://x/"},{"id":"b","title":"B"}]})", {"b"}},
        AdsShape{"keys_without_regard_to_case", R"({"ADS":[{"ID":"a","Title":"A"}]})", {"a"}}),
    [](const testing::TestParamInfo<AdsShape>& info) { return std::string(info.param.name); });

TEST(SiteAnnouncements, UntilIsTheLastDayShown) {
  // With the day at 2024-05-10, an until of the 10th is still listed and one of the 9th is not; an
  // entry without until has no end.
  const auto shown = announcementsFrom(R"({"ads":[
      {"id":"yesterday","title":"t","until":"2024-05-09"},
      {"id":"today","title":"t","until":"2024-05-10"},
      {"id":"tomorrow","title":"t","until":"2024-05-11"},
      {"id":"always","title":"t"}]})",
                                       today);
  EXPECT_EQ(ids(shown), (std::vector<std::string>{"today", "tomorrow", "always"}));
}

TEST(SiteAnnouncements, MembersAndTheirFallbacks) {
  const auto shown = announcementsFrom(R"({"ads":[
      {"id":" 7 ","title":"T","body":"B","text":"ignored","link":"https://a.example/","linkText":"L","label":"ignored","until":"2030-01-01"},
      {"title":"T2","text":"fallback text","label":"fallback label"},
      {"id":"  ","text":"only text"},
      {"id":null,"title":"only title","link":"http://insecure.example/"},
      {"id":"c","title":"t","link":"HTTPS://upper.example/"}]})",
                                       today);
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[0], (NewsAd{"7", "T", "B", "https://a.example/", "L", "2030-01-01"}));
  EXPECT_EQ(shown[1], (NewsAd{"T2|fallback text", "T2", "fallback text", "", "fallback label", ""}));
  EXPECT_EQ(shown[2].id, "|only text");
  EXPECT_EQ(shown[3], (NewsAd{"only title|", "only title", "", "", "", ""}));  // link dropped, stays listed
  EXPECT_EQ(shown[4].link, "");
}

TEST(SiteAnnouncements, IdText) {
  // Numbers are rewritten, not copied: 1000000 and 1e6 both become 1e+06, so they are the same id.
  // 123456 and 0.0001 stay plain, while 0.00001 turns into 1e-05. 1234567 keeps all its digits,
  // and an object loses its spaces.
  const std::pair<const char*, const char*> cases[] = {
      {R"("abc")", "abc"},   {R"("  padded\t")", "padded"}, {R"("\u05e9")", "\xd7\xa9"},
      {"42", "42"},          {"12.5", "12.5"},             {"123456", "123456"},
      {"1000000", "1e+06"},  {"1e6", "1e+06"},              {"0.00001", "1e-05"},
      {"0.0001", "0.0001"},  {"-3", "-3"},                  {"1234567", "1.234567e+06"},
      {"1.5e300", "1.5e+300"}, {"0.1", "0.1"},              {"100", "100"},
      {"true", "true"},      {"false", "false"},            {"null", ""},
      {R"({"a": [1, 2]})", R"({"a":[1,2]})"}};
  for (const auto& [raw, text] : cases) {
    EXPECT_EQ(idText(json::Raw{true, raw}), text) << raw;
  }
  EXPECT_EQ(idText(json::Raw{}), "");
}

TEST(SiteAnnouncements, NumberIdsFromTheFile) {
  const auto shown = announcementsFrom(R"({"ads":[{"id":42,"title":"a"},{"id":1e6,"title":"b"},{"id":true,"title":"c"}]})", today);
  EXPECT_EQ(ids(shown), (std::vector<std::string>{"42", "1e+06", "true"}));
}

TEST(SiteVersions, NewerThan) {
  struct Case {
    const char* a;
    const char* b;
    bool newer;
  };
  // Three parts are compared as numbers, so 1.10.0 is newer than 1.9.0 and a fourth part changes
  // nothing. Missing parts count as 0, and a part is read up to its first non-digit: "2-beta" is 2
  // and "x9" is 0. The last case is 2 to the power 64, which must not wrap round to 0.
  const Case cases[] = {
      {"1.0.1", "1.0.0", true},   {"1.0", "1.0.0", false},     {"1.0.0", "1.0.0", false},
      {"1.0.0.9", "1.0.0", false}, {"1.10.0", "1.9.0", true},  {"1.9.0", "1.10.0", false},
      {"2-beta", "1.9.9", true},  {"2-beta", "2", false},      {"x9.0.0", "0.0.0", false},
      {"1.a5", "1.0", false},     {"", "0.0.1", false},        {"0.0.1", "", true},
      {"2", "1.99.99", true},     {"1.0.0", "1.0.1", false},   {"18446744073709551616", "9", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(newerThan(c.a, c.b), c.newer) << c.a << " vs " << c.b;
  }
}

}  // namespace
}  // namespace site
