#pragma once
// Regular expressions shared by several subsystems, compiled once at start and read-only afterwards.
#include <re2/re2.h>

namespace tolvik {

struct Patterns {
  RE2 dayKey{R"re(^\d{4}-\d{2}-\d{2}$)re"};
  RE2 unsafeName{R"re([<>:"/\\|?*\x00-\x1f]+)re"};
  RE2 token{R"re(var TOKEN = "([0-9a-f]+)")re"};
  RE2 version{R"re(data-version="([0-9.]+)")re"};
  RE2 app{R"re(data-app="([A-Za-z]+)")re"};
  RE2 hexColour{R"re(^[0-9A-Fa-f]{6}$)re"};
  RE2 imageData{R"re(^data:image/(png|jpeg);base64,(.+)$)re"};
};

// The one set of patterns; the first call compiles them (start-up makes that call first).
const Patterns& patterns();

}  // namespace tolvik
