#pragma once
// The site's announcements: the ads file as the site writes it, and the form the window gets.
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"

namespace site {

// An announcement as sent to the window.
struct NewsAd {
  std::string id;  // never empty once listed
  std::string title;
  std::string text;
  std::string link;  // an https address or empty
  std::string label;
  std::string until;

  bool operator==(const NewsAd&) const = default;
};

// One announcement object of the ads file.
struct CentralAd {
  json::Raw id;  // text or number in practice
  std::string title;
  std::string body;
  std::string text;  // used when body is empty
  std::string link;
  std::string linkText;
  std::string label;  // used when linkText is empty
  std::string until;  // day key of the last day to show it
};
inline json::Fields describe(CentralAd& a) {
  return {{"id", a.id},     {"title", a.title},       {"body", a.body},   {"text", a.text},
          {"link", a.link}, {"linkText", a.linkText}, {"label", a.label}, {"until", a.until}};
}

// The announcement as the window gets it, before the listing rules (id, link, until) apply.
NewsAd ad(const CentralAd& central);

// The text of an announcement id: a string unchanged, a number in its shortest general form
// (42, 12.5, 1e+06), true/false, compact JSON for anything else; trimmed; empty for null/missing.
std::string idText(const json::Raw& id);

// The shortest text that reads back as `value`: plain notation for decimal exponents -4..5,
// otherwise mantissa, "e", sign and at least two exponent digits.
std::string shortestNumber(double value);

// The announcements of an ads file (`adsJSON` is its exact first value) that are to be shown on
// `today` (a day key), in the file's order, each with an id and only an https link.
std::vector<NewsAd> announcementsFrom(std::string_view adsJSON, std::string_view today);

// Writes one announcement into a reply, empty optional members left out.
void writeNewsAd(json::Writer& out, const NewsAd& ad);

}  // namespace site
