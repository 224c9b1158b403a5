// The time limits of one executable, compiled per executable: the program's own, or with
// TOLVIK_SHORT_LIMITS the short ones of the test build tolvik_shortlimits.
#include "shell/lifetime.h"

namespace tolvik {

#ifdef TOLVIK_SHORT_LIMITS
const IdleLimits runIdleLimits = shortIdleLimits;
#else
const IdleLimits runIdleLimits = productionIdleLimits;
#endif

}  // namespace tolvik
