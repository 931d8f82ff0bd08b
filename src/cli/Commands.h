#pragma once

// One function per subcommand of repetora-cli. Each gets the arguments after
// the subcommand name and returns the process exit code (2 = usage error).
namespace repetora::cli {
int runAnalyze(int argc, char** argv);
int runDecode(int argc, char** argv);
int runRender(int argc, char** argv);
}  // namespace repetora::cli
