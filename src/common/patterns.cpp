#include "common/patterns.h"

#include <iterator>

namespace tolvik {

const Patterns& patterns() {
  static const Patterns compiled;
  return compiled;
}

// Boost.Regex throws when a match would take more than its memory or step limits; for these
// patterns that does not happen, and if it ever did the text counts as not matching.

bool matchesWhole(const Pattern& pattern, std::string_view text) {
  try {
    return boost::regex_match(text.begin(), text.end(), pattern);
  } catch (const std::runtime_error&) {
    return false;
  }
}

std::optional<std::string> firstGroup(const Pattern& pattern, std::string_view text) {
  try {
    boost::match_results<std::string_view::const_iterator> match;
    if (!boost::regex_search(text.begin(), text.end(), match, pattern)) return std::nullopt;
    return match[1].str();
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

std::string replaceMatches(std::string_view text, const Pattern& pattern, std::string_view with) {
  std::string out;
  try {
    boost::regex_replace(std::back_inserter(out), text.begin(), text.end(), pattern, std::string(with),
                         boost::regex_constants::format_literal);
  } catch (const std::runtime_error&) {
    return {};
  }
  return out;
}

}  // namespace tolvik
