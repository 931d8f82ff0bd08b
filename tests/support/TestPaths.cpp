/*
 * Resolves test directories: the source and build paths are fixed at compile time, while the
 * fixture and vector paths can be overridden through environment variables.
 */
#include "TestPaths.h"

#include <cstdlib>

namespace repetora::test {
namespace {
std::string fromEnv(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  // An unset and an empty variable both fall back.
  return (v && *v) ? v : fallback;
}
}  // namespace

std::string sourceDir() { return REPETORA_SOURCE_DIR; }
std::string binaryDir() { return REPETORA_BINARY_DIR; }
std::string fixtureDir() { return fromEnv("REPETORA_FIXTURE_DIR", REPETORA_FIXTURE_DIR); }
std::string vectorDir() {
  // The fallback is built by string literal concatenation.
  return fromEnv("REPETORA_VECTOR_DIR", REPETORA_SHARED_DIR "/mpeg-vectors");
}
std::string fixture(const std::string& name) { return fixtureDir() + "/" + name; }
}  // namespace repetora::test
