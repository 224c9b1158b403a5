// The strict base64 decoder behind picture runs.
#include <gtest/gtest.h>

#include "common/base64.h"
#include "documents/docx_base64.h"

namespace {

using documents::decodeBase64;

// Checks the decoder both ways: padded standard base64, as fixed samples and as round trips
// through base64Encode, must give the exact bytes, and malformed samples must give nullopt, not a
// partial result.
TEST(DocxBase64, DecodesPaddedStandardBase64) {
  struct Case {
    std::string in, out;
  } cases[] = {{"Zg==", "f"}, {"Zm8=", "fo"}, {"Zm9v", "foo"}, {"Zm9vYmFy", "foobar"}, {"+/+/", "\xfb\xff\xbf"}};
  for (const auto& c : cases) EXPECT_EQ(decodeBase64(c.in), c.out) << c.in;

  std::string allBytes;
  for (int i = 0; i < 256 * 3 + 1; ++i) allBytes += static_cast<char>(i * 7);
  // Lengths 769, 768 and 767 leave 1, 0 and 2 bytes over a multiple of three, so both paddings and
  // none occur.
  for (std::size_t length : {allBytes.size(), allBytes.size() - 1, allBytes.size() - 2}) {
    std::string bytes = allBytes.substr(0, length);
    EXPECT_EQ(decodeBase64(tolvik::base64Encode(bytes)), bytes) << length;
  }
}

TEST(DocxBase64, RefusesAnythingElse) {
  for (const char* bad : {"Zg", "Zg=", "Zm9vY", "Z===", "====", "Zg==Zg==", "Zm9v\r\n", "Zm-_", "Zm 9v", "Zm9\x80"}) {
    EXPECT_EQ(decodeBase64(bad), std::nullopt) << bad;
  }
}

}  // namespace
