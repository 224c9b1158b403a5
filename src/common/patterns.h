#pragma once
// Regular expressions shared by several subsystems, compiled once at start and read-only afterwards.
#include <re2/re2.h>

namespace tolvik {

struct Patterns {
  RE2 dayKey{R"(^\d{4}-\d{2}-\d{2}$)"};
  RE2 unsafeName{R"([<>:"/\\|?*\x00-\x1f]+)"};
  RE2 token{R"(var TOKEN = "([0-9a-f]+)")"};
  RE2 version{R"(data-version="([0-9.]+)")"};
  RE2 app{R"(data-app="([A-Za-z]+)")"};
  RE2 hexColour{R"(^[0-9A-Fa-f]{6}$)"};
  RE2 imageData{R"(^data:image/(png|jpeg);base64,(.+)$)"};
};

// The one set of patterns; the first call compiles them (start-up makes that call first).
const Patterns& patterns();

}  // namespace tolvik
