/*
 * Owns one handle from dlopen and closes it on destruction, on move-assignment and before each new
 * open. A module name, with or without a ".dll" suffix, is mapped to a "lib…so" file in the
 * program folder or a given folder. The reason for the last failed open is kept in error_.
 */
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

#include <utility>

#include "platform/ProgramFolder.h"

namespace repetora::platform {

DynamicLibrary::~DynamicLibrary() { close(); }

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, nullptr);
    error_ = std::move(other.error_);
  }
  return *this;
}

// A suffix is stripped only when at least one character precedes it, in any letter case.
// "Codec.DLL" and "Codec" both give "libCodec.so", while ".dll" alone gives "lib.dll.so".
std::string DynamicLibrary::fileNameFor(std::string_view moduleName) {
  constexpr std::string_view kSuffix = ".dll";
  if (moduleName.size() > kSuffix.size()) {
    std::string_view tail = moduleName.substr(moduleName.size() - kSuffix.size());
    bool isDll = true;
    for (std::size_t i = 0; i < kSuffix.size(); ++i) {
      char c = tail[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != kSuffix[i]) isDll = false;
    }
    if (isDll) moduleName.remove_suffix(kSuffix.size());
  }
  return "lib" + std::string(moduleName) + ".so";
}

bool DynamicLibrary::open(std::string_view moduleName) {
  return open(moduleName, programFolder());
}

bool DynamicLibrary::open(std::string_view moduleName, const std::string& folder) {
  close();
  // A full path keeps the loader from searching the system's library folders.
  std::string path = (folder.empty() ? std::string(".") : folder) + "/" + fileNameFor(moduleName);
  // Clears any earlier error, so the text read after a failed dlopen belongs to this call.
  dlerror();
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = dlerror();
    // dlerror may return null, and then a message naming the path is stored instead.
    error_ = why ? why : "cannot load " + path;
    return false;
  }
  error_.clear();
  return true;
}

void DynamicLibrary::close() {
  if (handle_) dlclose(std::exchange(handle_, nullptr));
}

void* DynamicLibrary::symbol(const char* name) const {
  if (!handle_ || !name) return nullptr;
  return dlsym(handle_, name);
}

}  // namespace repetora::platform
