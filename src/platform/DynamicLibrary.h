#pragma once
#include <string>
#include <string_view>

namespace repetora::platform {

// A shared library loaded at run time and unloaded when the object goes.
// Modules are named as on the original platform ("x.dll"); the file that is
// loaded is "libx.so" in the program folder, or in the folder given.
class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  ~DynamicLibrary();
  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // "x.dll" (any case of ".dll") and "x" both give "libx.so".
  static std::string fileNameFor(std::string_view moduleName);

  // Loads the module from programFolder().
  bool open(std::string_view moduleName);
  // Loads the module from `folder`. Any library held before is unloaded first.
  bool open(std::string_view moduleName, const std::string& folder);
  void close();
  bool isOpen() const { return handle_ != nullptr; }

  // The address of an exported name, or nullptr.
  void* symbol(const char* name) const;
  template <class Function>
  Function function(const char* name) const {
    return reinterpret_cast<Function>(symbol(name));
  }

  // Why the last open failed (the loader's own text).
  const std::string& error() const { return error_; }

 private:
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace repetora::platform
