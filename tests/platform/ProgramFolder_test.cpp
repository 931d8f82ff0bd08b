/*
 * Checks that programFolder is the build's bin folder, and that dataFile follows the
 * REPETORA_DATA_DIR variable by creating that folder and joining the file name to it.
 */
#include "platform/ProgramFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "TestPaths.h"

namespace fs = std::filesystem;
using namespace repetora::platform;

TEST(ProgramFolder, IsTheExecutablesFolder) {
  EXPECT_EQ(fs::path(programFolder()), fs::path(repetora::test::binaryDir()) / "bin");
}

TEST(ProgramFolder, DataFolderOverrideIsCreated) {
  fs::path dir = fs::temp_directory_path() / ("repetora-data-" + std::to_string(getpid()));
  // Removed first so the test shows that dataFile creates the folder itself.
  fs::remove_all(dir);
  setenv("REPETORA_DATA_DIR", dir.c_str(), 1);
  EXPECT_EQ(dataFile("zelocfg.ini"), (dir / "zelocfg.ini").string());
  EXPECT_TRUE(fs::is_directory(dir));
  unsetenv("REPETORA_DATA_DIR");
  fs::remove_all(dir);
}
