/*
 * Finds the executable's folder through the /proc/self/exe link, and picks a folder for the
 * program's own files, creating it when needed.
 */
#include "platform/ProgramFolder.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace repetora::platform {
namespace fs = std::filesystem;

std::string programFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // When the link cannot be read, "." is returned, meaning the current working directory.
  if (ec) return ".";
  return exe.parent_path().string();
}

std::string dataFolder() {
  if (const char* dir = std::getenv("REPETORA_DATA_DIR"); dir && *dir) {
    std::error_code ec;
    // Creation errors are ignored; the folder is returned whether or not it could be made, and the
    // same holds below.
    fs::create_directories(dir, ec);
    return dir;
  }
  std::string exeDir = programFolder();
  // access() checks write permission for the real user; when it passes, data files sit beside the
  // executable.
  if (access(exeDir.c_str(), W_OK) == 0) return exeDir;

  fs::path base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = fs::path(home) / ".config";
  } else {
    // With neither variable set, the system temporary folder is the base.
    base = fs::temp_directory_path();
  }
  fs::path dir = base / "repetora";
  std::error_code ec;
  fs::create_directories(dir, ec);
  return dir.string();
}

std::string dataFile(const std::string& name) { return dataFolder() + "/" + name; }

}  // namespace repetora::platform
