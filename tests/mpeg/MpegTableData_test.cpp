/*
 * Runs the Python generator on the ISO table files, writing into a temporary folder, and requires
 * both generated files to equal the checked-in ones byte for byte. The test is skipped, not
 * failed, when the table files or python3 are absent.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "DecoderTestSupport.h"
#include "TestPaths.h"

using namespace repetora::test;

// The checked-in tables are exactly what the generator makes from the ISO table files.
TEST(MpegTableDataTest, CheckedInSourceMatchesTheGenerator) {
  const std::string tables = vectorDir() + "/../mpeg-tables";
  if (!std::filesystem::exists(tables + "/huffcode")) GTEST_SKIP() << "no table files at " << tables;
  if (!haveTool("python3")) GTEST_SKIP() << "python3 missing";
  TempDir dir;
  const std::string cmd = "python3 " + sourceDir() + "/scripts/gen_mpeg_tables.py " + tables + " " + dir.file("out");
  // std::system returns the script's exit status, and a nonzero status stops the test before any
  // comparison.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  for (const char* name : {"MpegTableData.h", "MpegTableData.cpp"}) {
    Bytes made = readFile(dir.file("out") + "/" + name);
    Bytes kept = readFile(sourceDir() + "/src/mpeg/" + name);
    // Without this, two empty reads would compare equal and pass.
    ASSERT_FALSE(made.empty());
    EXPECT_TRUE(made == kept) << name << " differs from the generator's output";
  }
}
