// Tolvik: the register of scrolls that a scribe checks at intervals, as a small local web program.
#include "shell/page.h"
#include "shell/startup.h"

int main() {
  tolvik::run(tolvik::builtInTexts());
  return 0;
}
