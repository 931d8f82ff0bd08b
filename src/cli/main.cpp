/*
 * Sends the first argument to one of three subcommands, each given only the arguments after it. A
 * missing or unknown command prints the usage to stderr and exits with 2, while --help or -h
 * prints it to stdout and exits with 0.
 */
#include <cstdio>
#include <cstring>

#include "cli/Commands.h"

namespace {
constexpr const char* kUsage =
    "usage: repetora-cli COMMAND ARGS...\n"
    "commands:\n"
    "  analyze FILE...      one JSON line per file: analysis and tag facts\n"
    "  decode FILE OUT      decode to 16-bit PCM (WAV when OUT ends in .wav)\n"
    "  render FILE OUT [--seek S@AT]... [--stop-at S]\n"
    "                       what a play session would let you hear, as 16-bit PCM\n";
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const char* cmd = argv[1];
  // argc - 2 and argv + 2 skip the program name and the command word.
  if (std::strcmp(cmd, "analyze") == 0) return repetora::cli::runAnalyze(argc - 2, argv + 2);
  if (std::strcmp(cmd, "decode") == 0) return repetora::cli::runDecode(argc - 2, argv + 2);
  if (std::strcmp(cmd, "render") == 0) return repetora::cli::runRender(argc - 2, argv + 2);
  if (std::strcmp(cmd, "--help") == 0 || std::strcmp(cmd, "-h") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  std::fprintf(stderr, "repetora-cli: unknown command '%s'\n", cmd);
  std::fputs(kUsage, stderr);
  return 2;
}
