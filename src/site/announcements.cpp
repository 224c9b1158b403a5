/*
 * Turns the text of an ads file into the announcements to show on a given day and writes them as
 * JSON. Each parsed record is mapped to the window's form by ad, and announcementsFrom then
 * applies the listing rules to the result, so ad alone may return an empty id or a link that is
 * not https. Ids pass through idText, which relies on shortestNumber for numeric ones.
 */
#include "site/announcements.h"

#include <charconv>
#include <cstdlib>
#include <system_error>

namespace site {
namespace {

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view space = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// Different spellings of one number give one id: 42, 42.0 and 4.2e1 all become "42".
std::string numberText(std::string_view raw) {
  double value = 0;
  const auto [end, error] = std::from_chars(raw.data(), raw.data() + raw.size(), value);
  // A number beyond double range keeps its own digits: still the same text for the same value.
  if (error != std::errc() || end != raw.data() + raw.size()) return std::string(raw);
  return shortestNumber(value);
}

// The ads file as a list under "ads".
struct AdsList {
  std::vector<CentralAd> ads;
};
inline json::Fields describe(AdsList& list) { return {{"ads", list.ads}}; }

std::vector<CentralAd> readAdsFile(std::string_view adsJSON) {
  AdsList list;
  // The list form is tried first; an absent or empty list falls through to reading the whole text
  // as a single announcement.
  if (json::decode(adsJSON, list) && !list.ads.empty()) return std::move(list.ads);
  CentralAd single;
  if (json::decode(adsJSON, single)) return {std::move(single)};
  return {};
}

}  // namespace

std::string shortestNumber(double value) {
  char buffer[64];
  // Without a precision argument, to_chars gives the fewest digits that read back as the same
  // value.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view scientific(buffer, static_cast<size_t>(result.ptr - buffer));
  const auto e = scientific.find('e');
  if (e == std::string_view::npos) return std::string(scientific);  // inf, nan
  const int exponent = std::atoi(std::string(scientific.substr(e + 1)).c_str());
  if (exponent < -4 || exponent > 5) return std::string(scientific);  // to_chars writes at least two exponent digits

  std::string_view mantissa = scientific.substr(0, e);
  std::string out;
  if (!mantissa.empty() && mantissa.front() == '-') {
    out += '-';
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits += c;
  // For 0.00125 the scientific form is 1.25e-03: digits "125" and exponent -3 give "0.", two
  // zeros, then the digits.
  if (exponent < 0) {
    out += "0.";
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out += digits;
    return out;
  }
  // Digits before the point: 1.25e+01 has two, giving "12.5"; 4e+02 has three, so "4" is padded to
  // "400".
  const size_t whole = static_cast<size_t>(exponent) + 1;
  if (digits.size() <= whole) {
    out += digits;
    out.append(whole - digits.size(), '0');
  } else {
    out += digits.substr(0, whole);
    out += '.';
    out += digits.substr(whole);
  }
  return out;
}

std::string idText(const json::Raw& id) {
  const std::string_view raw = trimmed(id.text);
  if (!id.present || raw.empty() || raw == "null") return {};
  std::string text;
  switch (raw.front()) {
    case '"':
      if (!json::decodeValue(raw, text)) return {};
      break;
    case 't':
    case 'f':
      text = std::string(raw);
      break;
    case '{':
    case '[':
      text = json::compact(raw);
      break;
    default:
      text = numberText(raw);
  }
  // This trims the decoded string, so blanks inside the quotes go too, and an all-blank id counts
  // as missing.
  return std::string(trimmed(text));
}

NewsAd ad(const CentralAd& central) {
  NewsAd out;
  out.id = idText(central.id);
  out.title = central.title;
  out.text = central.body.empty() ? central.text : central.body;
  out.link = central.link;
  out.label = central.linkText.empty() ? central.label : central.linkText;
  out.until = central.until;
  return out;
}

std::vector<NewsAd> announcementsFrom(std::string_view adsJSON, std::string_view today) {
  std::vector<NewsAd> shown;
  for (const CentralAd& central : readAdsFile(adsJSON)) {
    NewsAd item = ad(central);
    if (item.title.empty() && item.text.empty()) continue;
    // Day keys are year-month-day with fixed widths, so comparing them as text orders them by
    // date.
    if (!item.until.empty() && item.until < today) continue;  // still shown on its last day
    // Built from the content, so it is the same at each fetch and a mark stored under it still
    // matches; editing the title or text makes a new id.
    if (item.id.empty()) item.id = item.title + "|" + item.text;
    if (!item.link.empty() && !item.link.starts_with("https://")) item.link.clear();
    shown.push_back(std::move(item));
  }
  return shown;
}

void writeNewsAd(json::Writer& out, const NewsAd& ad) {
  out.beginObject();
  out.key("id").string(ad.id);
  if (!ad.title.empty()) out.key("title").string(ad.title);
  out.key("text").string(ad.text);
  if (!ad.link.empty()) out.key("link").string(ad.link);
  if (!ad.label.empty()) out.key("label").string(ad.label);
  if (!ad.until.empty()) out.key("until").string(ad.until);
  out.endObject();
}

}  // namespace site
