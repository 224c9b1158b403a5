#include "site/messages.h"

#include <boost/url/encode.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>

namespace site {
namespace {

constexpr std::string_view noNumberMessage = "למספר הטלפון הזה אי אפשר לשלוח. אפשר לתקן אותו בכרטיס שלו.";
constexpr std::string_view badChannelMessage = "דרך השליחה לא מוכרת";
constexpr std::string_view emptyTextMessage = "ההודעה ריקה";
constexpr std::string_view tooLongMessage = "ההודעה ארוכה מדי לשליחה כך. אפשר להעתיק אותה או להדפיס מכתב.";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string digitsOf(std::string_view text) {
  std::string digits;
  for (char c : text)
    if (isDigit(c)) digits += c;
  return digits;
}

// An Israeli number written with its leading 0: mobiles and 07X lines have ten digits, the land
// lines of 02, 03, 04, 08 and 09 nine.
bool israeliNational(std::string_view digits) {
  if (digits.size() < 2 || digits[0] != '0') return false;
  switch (digits[1]) {
    case '5':
    case '7':
      return digits.size() == 10;
    case '2':
    case '3':
    case '4':
    case '8':
    case '9':
      return digits.size() == 9;
    default:
      return false;
  }
}

std::string_view trimmedOfBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Line breaks as one kind: a line feed, or for mail the carriage return and line feed it wants.
std::string lines(std::string_view text, std::string_view lineBreak) {
  std::string out;
  for (std::size_t p = 0; p < text.size(); ++p) {
    if (text[p] == '\r') {
      if (p + 1 < text.size() && text[p + 1] == '\n') ++p;
      out += lineBreak;
    } else if (text[p] == '\n') {
      out += lineBreak;
    } else {
      out += text[p];
    }
  }
  return out;
}

std::string encoded(std::string_view text) { return boost::urls::encode(text, boost::urls::unreserved_chars); }

}  // namespace

std::string phoneNumber(std::string_view phone) {
  std::string_view text = trimmedOfBlanks(phone);
  std::string digits;
  if (text.starts_with('+') || digitsOf(text).starts_with("00")) {
    std::string written(text);
    // "+972 (0)54…": the 0 in brackets is the national prefix, not dialled from abroad.
    if (auto p = written.find("(0)"); p != std::string::npos) written.erase(p, 3);
    digits = digitsOf(written);
    if (!text.starts_with('+')) digits.erase(0, 2);
    // "+972 054…": Israel's code written before the national 0, which is then not dialled.
    if (digits.starts_with("9720")) digits.erase(3, 1);
  } else {
    digits = digitsOf(text);
    // A leading 0 is a national prefix: an Israeli number of a known form gets its country code;
    // any other is no number, since no international number begins with 0.
    if (digits.starts_with('0')) digits = israeliNational(digits) ? "972" + digits.substr(1) : std::string();
  }
  if (digits.size() < 8 || digits.size() > 15) return {};
  return digits;
}

tolvik::Result<std::string> messageAddress(std::string_view channel, std::string_view phone, std::string_view text) {
  if (channel != "whatsapp" && channel != "sms" && channel != "mail")
    return tolvik::Failure{std::string(badChannelMessage)};
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
    return tolvik::Failure{std::string(emptyTextMessage)};
  std::string address;
  if (channel == "mail") {
    address = "mailto:?subject=" + encoded(messageSubject) + "&body=" + encoded(lines(text, "\r\n"));
  } else {
    const std::string number = phoneNumber(phone);
    if (number.empty()) return tolvik::Failure{std::string(noNumberMessage)};
    const std::string body = encoded(lines(text, "\n"));
    address = channel == "whatsapp" ? "https://wa.me/" + number + "?text=" + body : "sms:" + number + "?body=" + body;
  }
  if (address.size() > maxMessageAddress) return tolvik::Failure{std::string(tooLongMessage)};
  return address;
}

}  // namespace site
