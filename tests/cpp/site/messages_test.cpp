// Reminders to owners: the number rules (the table the window's tests use too) and the address of
// each channel.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "json/json.h"
#include "site/messages.h"

namespace site {
namespace {

// Each case is a pair of strings: the number as given, then what phoneNumber must return for it.
struct PhoneTable {
  std::vector<std::vector<std::string>> cases;
};
json::Fields describe(PhoneTable& t) { return {{"cases", t.cases}}; }

TEST(Messages, PhoneNumbersFollowTheSharedTable) {
  std::ifstream in(TOLVIK_SOURCE_DIR "/tests/cases/phone_numbers.json", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  PhoneTable table;
  ASSERT_TRUE(json::decode(text.str(), table));
  // Without this floor, a table that lost its cases would pass with nothing checked.
  ASSERT_GT(table.cases.size(), 20u);
  for (const auto& c : table.cases) {
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(phoneNumber(c[0]), c[1]) << c[0];
  }
}

// The first rows fix the exact address. 054-6123987 becomes 972546123987, its leading 0 replaced
// by 972, while the number starting with +1 keeps just its digits. The CR LF in the sms text
// becomes a single %0A, but in mail a lone LF and a lone CR each become %0D%0A. The rows with an
// empty address must fail: a number too short or absent, a text of white space only, and channel
// names that are unknown, empty or in the wrong case.
TEST(Messages, EachChannelHasItsOneAddress) {
  struct Case {
    const char* channel;
    const char* phone;
    const char* text;
    const char* address;  // empty: fails
  };
  const Case cases[] = {
      {"whatsapp", "054-6123987", "שלום דוד,\nמזוזה · סלון: 7.3.2025",
       "https://wa.me/972546123987?text=%D7%A9%D7%9C%D7%95%D7%9D%20%D7%93%D7%95%D7%93%2C%0A"
       "%D7%9E%D7%96%D7%95%D7%96%D7%94%20%C2%B7%20%D7%A1%D7%9C%D7%95%D7%9F%3A%207.3.2025"},
      {"sms", "+1 (212) 555-0147", "a&b=c?d#e\r\nf", "sms:12125550147?body=a%26b%3Dc%3Fd%23e%0Af"},
      // Mail takes no number, and its lines end in CR LF.
      {"mail", "", "a\nb\rc",
       "mailto:?subject=%D7%AA%D7%96%D7%9B%D7%95%D7%A8%D7%AA%20%D7%9C%D7%91%D7%93%D7%99%D7%A7%D7%AA%20"
       "%D7%AA%D7%A4%D7%99%D7%9C%D7%99%D7%9F%20%D7%95%D7%9E%D7%96%D7%95%D7%96%D7%95%D7%AA&body=a%0D%0Ab%0D%0Ac"},
      {"whatsapp", "123", "x", ""},
      {"sms", "", "x", ""},
      {"whatsapp", "0546123987", " \n\t", ""},
      {"WhatsApp", "0546123987", "x", ""},
      {"https://evil.example/", "0546123987", "x", ""},
      {"", "0546123987", "x", ""},
  };
  for (const Case& c : cases) {
    auto address = messageAddress(c.channel, c.phone, c.text);
    // Tests the first character, so "" selects the branch that expects a failure.
    if (*c.address) {
      ASSERT_TRUE(address) << c.channel << ": " << address.failure().message;
      EXPECT_EQ(*address, c.address);
    } else {
      EXPECT_FALSE(address) << c.channel << " " << c.phone;
    }
  }
}

// An 'a' stays one character in the address, so the first text takes about a sixth of the limit
// and passes. The second has one letter more than a sixth of the limit, which exceeds it even
// before the address's own start is counted: for a limit of 2000, 334 letters would take 2004
// characters. The subtraction needs a limit of at least 600, or the unsigned length would wrap
// round.
TEST(Messages, AnAddressTooLongForTheOpenerIsRefusedInHebrew) {
  // Each Hebrew letter takes six characters of address.
  const std::string fits(maxMessageAddress / 6 - 100, 'a');
  EXPECT_TRUE(messageAddress("mail", "", fits));
  std::string tooLong;
  for (std::size_t n = 0; n < maxMessageAddress / 6 + 1; ++n) tooLong += "א";
  auto refused = messageAddress("whatsapp", "0546123987", tooLong);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.failure().message, "ההודעה ארוכה מדי לשליחה כך. אפשר להעתיק אותה או להדפיס מכתב.");
}

}  // namespace
}  // namespace site
