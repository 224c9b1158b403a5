/*
 * On Windows no folder is made, so environment() stays empty.
 */
#include "platform/browser_temp.h"

namespace platform {

BrowserTemp::BrowserTemp() = default;
BrowserTemp::~BrowserTemp() = default;

}  // namespace platform
