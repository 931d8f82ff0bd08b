/*
 * Tests DynamicLibrary, which turns a module name into lib<name>.so in a folder (the program
 * folder by default), loads it, resolves symbols and unloads it when destroyed or overwritten by a
 * move. The library opened is the fake player module. stillLoaded uses RTLD_NOLOAD, which gives a
 * handle only when the library is already mapped, and closes that handle again so the check itself
 * keeps nothing loaded.
 */
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/ProgramFolder.h"

using repetora::platform::DynamicLibrary;

namespace {

// A stand-in companion module serves as the library to load.
const std::string kFolder = REPETORA_FAKE_MODULE_DIR;
const std::string kPath = kFolder + "/libfake_player.so";
const char* const kModule = "fake_player.dll";
const char* const kExport = "zelo_writeexefile";

bool stillLoaded() {
  void* h = dlopen(kPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

TEST(DynamicLibrary, ModuleNamesBecomeSharedObjectFiles) {
  const std::pair<const char*, const char*> cases[] = {
      {"zelosoundmix.dll", "libzelosoundmix.so"},
      {"zelomp3gc.DLL", "libzelomp3gc.so"},
      {"zeloplay", "libzeloplay.so"},
      {"name.dll.dll", "libname.dll.so"},
  };
  // Only a final .dll is removed, whatever its case: "name.dll.dll" keeps its inner ".dll".
  for (const auto& [module, file] : cases) EXPECT_EQ(DynamicLibrary::fileNameFor(module), file);
}

TEST(DynamicLibrary, LoadsResolvesAndUnloadsWhenDestroyed) {
  {
    DynamicLibrary lib;
    ASSERT_TRUE(lib.open(kModule, kFolder)) << lib.error();
    auto writeFile = lib.function<int (*)(const char*)>(kExport);
    ASSERT_NE(writeFile, nullptr);
    EXPECT_EQ(writeFile("x"), 0);
    EXPECT_EQ(lib.symbol("no_such_function"), nullptr);
    EXPECT_TRUE(stillLoaded());
  }
  // Once the object is destroyed, the library is no longer mapped.
  EXPECT_FALSE(stillLoaded());
}

TEST(DynamicLibrary, MoveHandsOverTheLibrary) {
  DynamicLibrary a;
  ASSERT_TRUE(a.open(kModule, kFolder));
  DynamicLibrary b = std::move(a);
  // The moved-from object is closed and resolves nothing; the new owner resolves the symbol.
  EXPECT_FALSE(a.isOpen());
  EXPECT_EQ(a.symbol(kExport), nullptr);
  EXPECT_NE(b.symbol(kExport), nullptr);
  // Assigning an empty library releases the one that was held.
  b = DynamicLibrary();
  EXPECT_FALSE(stillLoaded());
}

TEST(DynamicLibrary, MissingModuleFailsWithReason) {
  DynamicLibrary lib;
  EXPECT_FALSE(lib.open("absent.dll", kFolder));
  EXPECT_FALSE(lib.isOpen());
  // The error names the full path that was tried.
  EXPECT_NE(lib.error().find(kFolder + "/libabsent.so"), std::string::npos) << lib.error();
}

TEST(DynamicLibrary, DefaultFolderIsTheProgramFolder) {
  DynamicLibrary lib;
  // Without a folder argument, the path is built from programFolder().
  EXPECT_FALSE(lib.open("absent.dll"));
  EXPECT_NE(lib.error().find(repetora::platform::programFolder() + "/libabsent.so"),
            std::string::npos)
      << lib.error();
}

}  // namespace
