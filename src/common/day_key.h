#pragma once
// Day keys ("YYYY-MM-DD", a date of the local calendar) as whole day numbers, for counting days
// between two of them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvik {

// Days since 1970-01-01 of a day key that names a real calendar date; nothing for any other text.
std::optional<std::int64_t> dayNumber(std::string_view key);

// The local date of now as a day key.
std::string todayKey();

}  // namespace tolvik
