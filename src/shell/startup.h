#pragma once
#include "shell/page.h"

namespace tolvik {

// Start-up: becomes the running instance and serves, or hands over to a running instance and
// returns. Returns when the process is to end.
void run(const PageTexts& texts);

}  // namespace tolvik
