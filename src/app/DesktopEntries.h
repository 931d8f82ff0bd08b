#pragma once
#include <string>

namespace repetora::app {

// In place of a program group in the start menu: desktop entries in
// $XDG_DATA_HOME/applications (~/.local/share/applications), their names
// prefixed with the group name. Written at every start, except when the
// program runs from the temporary folder. Failures are ignored.
// Returns the number of entries written.
int WriteDesktopEntries(const std::string& programPath, const std::string& webSite);

// Deletes every file named "tmpreset.000" in the current folder.
void RemoveUpdateLeftovers();

}  // namespace repetora::app
