#pragma once
// Ordering of dotted version numbers.
#include <string_view>

namespace site {

// True when version `a` is newer than `b`. Only the first three components count; each counts as
// the number of its leading digits (0 when it has none or is missing), so "2-beta" is 2.
bool newerThan(std::string_view a, std::string_view b);

}  // namespace site
