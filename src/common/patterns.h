#pragma once
// Regular expressions shared by several subsystems, compiled once at start and read-only afterwards.
// Boost.Regex in Perl syntax, set up to read the patterns the way they are written: `.` never
// matches a line break, and `^` and `$` stand only at the ends of the text, not of each line.
#include <boost/regex.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace tolvik {

using Pattern = boost::regex;

inline constexpr Pattern::flag_type patternSyntax = Pattern::perl | Pattern::no_mod_s | Pattern::no_mod_m;

struct Patterns {
  Pattern dayKey{R"re(^\d{4}-\d{2}-\d{2}$)re", patternSyntax};
  Pattern unsafeName{R"re([<>:"/\\|?*\x00-\x1f]+)re", patternSyntax};
  Pattern token{R"re(var TOKEN = "([0-9a-f]+)")re", patternSyntax};
  Pattern version{R"re(data-version="([0-9.]+)")re", patternSyntax};
  Pattern app{R"re(data-app="([A-Za-z]+)")re", patternSyntax};
  Pattern hexColour{R"re(^[0-9A-Fa-f]{6}$)re", patternSyntax};
  Pattern imageData{R"re(^data:image/(png|jpeg);base64,(.+)$)re", patternSyntax};
};

// The one set of patterns; the first call compiles them (start-up makes that call first).
const Patterns& patterns();

// True when the whole of `text` matches.
bool matchesWhole(const Pattern& pattern, std::string_view text);
// The first group of the first match in `text`; nothing when there is no match.
std::optional<std::string> firstGroup(const Pattern& pattern, std::string_view text);
// `text` with every match replaced by `with` (taken literally); empty if the pattern could not be
// applied, so that nothing it should have removed is ever kept.
std::string replaceMatches(std::string_view text, const Pattern& pattern, std::string_view with);

}  // namespace tolvik
