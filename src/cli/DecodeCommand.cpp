#include <cstdio>

#include "cli/Commands.h"

namespace repetora::cli {
int runDecode(int argc, char** argv) {
  std::fputs("repetora-cli decode: not built yet\n", stderr);
  return 2;
}
}  // namespace repetora::cli
