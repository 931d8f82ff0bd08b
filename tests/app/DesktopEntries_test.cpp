/*
 * Checks that WriteDesktopEntries writes the program and link entries under XDG_DATA_HOME and, on
 * later runs, rewrites only the program entry. It also checks that a program in the temporary
 * folder gets no entries at all.
 */
#include "app/DesktopEntries.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace repetora;

namespace {

std::string content(const fs::path& p) {
  std::ifstream in(p);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(DesktopEntries, WrittenEveryStartExceptFromTheTemporaryFolder) {
  // A per-process folder keeps parallel runs apart, and XDG_DATA_HOME sends the entries there.
  const fs::path dir = fs::temp_directory_path() / ("repetora-xdg-" + std::to_string(getpid()));
  fs::remove_all(dir);
  setenv("XDG_DATA_HOME", dir.c_str(), 1);
  const fs::path apps = dir / "applications";
  const fs::path program = apps / "泽乐科技多媒体软件-泽乐VE3doraz.desktop";
  const fs::path link = apps / "泽乐科技多媒体软件-访问泽乐科技网站.desktop";

  EXPECT_EQ(app::WriteDesktopEntries("/opt/repetora \"x\"/repetora", "https://example.org/"), 2);
  // The Exec path is quoted, with its inner quotes escaped by backslashes.
  EXPECT_NE(content(program).find("Exec=\"/opt/repetora \\\"x\\\"/repetora\"\n"), std::string::npos);
  EXPECT_NE(content(link).find("URL=https://example.org/\n"), std::string::npos);

  // The program entry is rewritten, the link only made when missing.
  std::ofstream(link) << "kept";
  // Returns 1 because only the program entry is written; the existing link file is kept.
  EXPECT_EQ(app::WriteDesktopEntries("/opt/other/repetora", "https://example.org/"), 1);
  EXPECT_NE(content(program).find("/opt/other/repetora"), std::string::npos);
  EXPECT_EQ(content(link), "kept");

  fs::remove_all(apps);
  const std::string fromTemp = (fs::temp_directory_path() / "unpacked/repetora").string();
  // A program path under the temporary folder writes nothing and returns 0.
  EXPECT_EQ(app::WriteDesktopEntries(fromTemp, "https://example.org/"), 0);
  EXPECT_FALSE(fs::exists(program));

  unsetenv("XDG_DATA_HOME");
  fs::remove_all(dir);
}

}  // namespace
