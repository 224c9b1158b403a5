// Linux implementation of the platform layer (in progress).
#include "platform/platform.h"
