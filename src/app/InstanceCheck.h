#pragma once
#include <string>
#include <vector>

namespace repetora::app {

// The titles of the top-level windows on the X display named by DISPLAY:
// the window manager's client list with each window's UTF-8 name, or, when
// there is no window manager list, the mapped children of the root window.
// False when no display can be opened (no X, or a headless platform).
bool ReadTopLevelTitles(std::vector<std::string>* titles);

// Where titles cannot be read, a lock file in the runtime folder
// ($XDG_RUNTIME_DIR, else /tmp) stands in: true when this process now holds
// it (kept until the process ends), false when another process holds it.
bool AcquireInstanceLock(const std::string& folder = {});

// The whole decision: true when a window title shows another instance, or
// when another instance holds the lock.
bool AnotherInstanceRuns();

}  // namespace repetora::app
