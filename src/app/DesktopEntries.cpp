/*
 * Writes desktop entries into the user's applications folder, in place of a start-menu group: one
 * entry that launches the program, rewritten on every call, and one link entry that is written
 * only when none exists yet. Each entry goes to a temporary ".new" file first and is then renamed
 * over the final name. All filesystem errors are absorbed; the caller only gets a count of entries
 * written. RemoveUpdateLeftovers deletes one fixed relative path in the current folder and ignores
 * any error.
 */
#include "app/DesktopEntries.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace repetora::app {
namespace {

constexpr const char* kGroup = "泽乐科技多媒体软件";

// $XDG_DATA_HOME/applications when that variable is set and not empty, otherwise
// $HOME/.local/share/applications. The result is empty when neither variable is usable.
fs::path applicationsFolder() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome && *dataHome) return fs::path(dataHome) / "applications";
  const char* home = std::getenv("HOME");
  if (!home || !*home) return {};
  return fs::path(home) / ".local/share/applications";
}

bool writeEntry(const fs::path& file, const std::string& body) {
  const fs::path temp = file.string() + ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << body;
    if (!out.flush()) return false;
  }
  std::error_code ec;
  fs::rename(temp, file, ec);
  // When the rename fails, the temporary file is removed so no ".new" file stays behind.
  if (ec) fs::remove(temp, ec);
  return !ec;
}

// Desktop entry Exec lines quote arguments in double quotes.
std::string quoted(const std::string& path) {
  std::string out = "\"";
  for (char c : path) {
    // Backslash-escapes the four characters that stay special inside double quotes. For example,
    // a"b becomes "a\"b".
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int WriteDesktopEntries(const std::string& programPath, const std::string& webSite) {
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  // Running from the temporary folder: no entries.
  if (!ec && temp.string().size() > 3 && programPath.find(temp.string()) == 0) return 0;
  const fs::path folder = applicationsFolder();
  if (folder.empty()) return 0;
  fs::create_directories(folder, ec);
  if (ec) return 0;

  int written = 0;
  const std::string prefix = std::string(kGroup) + "-";
  if (writeEntry(folder / (prefix + "泽乐VE3doraz.desktop"),
                 "[Desktop Entry]\nType=Application\nName=泽乐VE3doraz\nExec=" +
                     quoted(programPath) + "\nCategories=AudioVideo;Audio;Education;\n"
                     "Terminal=false\n"))
    ++written;
  const fs::path link = folder / (prefix + "访问泽乐科技网站.desktop");
  // The link entry is left alone when it already exists; only a missing one is written.
  if (!fs::exists(link, ec) &&
      writeEntry(link, "[Desktop Entry]\nType=Link\nName=访问泽乐科技网站\nURL=" + webSite + "\n"))
    ++written;
  return written;
}

void RemoveUpdateLeftovers() {
  std::error_code ec;
  fs::remove("tmpreset.000", ec);
}

}  // namespace repetora::app
