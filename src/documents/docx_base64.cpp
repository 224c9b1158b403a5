/*
 * Decodes base64 through a 256-entry table built at compile time, giving no bytes at all once a
 * flaw is met. Full groups of four characters go through one loop and a padded last group is
 * handled after it, so "=" needs no place in the table and fails wherever the padding count does
 * not cover it.
 */
#include "documents/docx_base64.h"

#include <array>
#include <cstdint>

namespace documents {
namespace {

constexpr int8_t notInAlphabet = -1;

constexpr std::array<int8_t, 256> makeValues() {
  std::array<int8_t, 256> values{};
  values.fill(notInAlphabet);
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i) values[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
  return values;
}
constexpr std::array<int8_t, 256> values = makeValues();

}  // namespace

std::optional<std::string> decodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  // The length is a non-zero multiple of four here, so looking two characters back stays inside
  // the text.
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  std::string out(text.size() / 4 * 3, '\0');
  char* write = out.data();
  auto value = [&](std::size_t i) { return values[static_cast<unsigned char>(text[i])]; };
  // Every group but the last has four digits; "=" inside the text is outside the alphabet.
  std::size_t fullEnd = text.size() - (padding ? 4 : 0);
  for (std::size_t i = 0; i < fullEnd; i += 4) {
    int8_t a = value(i), b = value(i + 1), c = value(i + 2), d = value(i + 3);
    // Digits are 0 to 63, so the OR turns negative exactly when one of the four is notInAlphabet.
    if ((a | b | c | d) < 0) return std::nullopt;
    uint32_t group = uint32_t(a) << 18 | uint32_t(b) << 12 | uint32_t(c) << 6 | uint32_t(d);
    *write++ = static_cast<char>(group >> 16);
    *write++ = static_cast<char>(group >> 8 & 0xFF);
    *write++ = static_cast<char>(group & 0xFF);
  }
  if (padding) {
    std::size_t i = fullEnd;
    // With two "=" the third digit counts as 0 and is not looked up: "TQ==" gives 19 and 16, and
    // the group's top byte is 77, "M".
    int8_t a = value(i), b = value(i + 1), c = padding == 1 ? value(i + 2) : 0;
    if ((a | b | c) < 0) return std::nullopt;
    uint32_t group = uint32_t(a) << 18 | uint32_t(b) << 12 | uint32_t(c) << 6;
    *write++ = static_cast<char>(group >> 16);
    if (padding == 1) *write++ = static_cast<char>(group >> 8 & 0xFF);
  }
  out.resize(static_cast<std::size_t>(write - out.data()));
  return out;
}

}  // namespace documents
