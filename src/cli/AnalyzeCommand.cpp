#include <cstdio>

#include "cli/Commands.h"

namespace repetora::cli {
int runAnalyze(int argc, char** argv) {
  std::fputs("repetora-cli analyze: not built yet\n", stderr);
  return 2;
}
}  // namespace repetora::cli
