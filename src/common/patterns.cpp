#include "common/patterns.h"

namespace tolvik {

const Patterns& patterns() {
  static const Patterns compiled;
  return compiled;
}

}  // namespace tolvik
