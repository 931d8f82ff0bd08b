/*
 * Decides whether another copy of the program is running. It first reads the titles of the
 * top-level X windows and tests them with TitlesShowRunningInstance. When no title matches, it
 * falls back to an exclusive per-user flock on a lock file. Titles come from the window manager's
 * client list, read as UTF-8 names with the legacy name as a fallback. When that list is missing,
 * they come from the viewable children of the root window. While the windows are queried, X errors
 * go to a handler that ignores them, and the previous handler is restored only after an XSync.
 */
#include "app/InstanceCheck.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "app/StartupChecks.h"

namespace repetora::app {
namespace {

// A property of the given type as bytes; empty when absent.
std::string readProperty(Display* display, Window window, Atom property, Atom type) {
  Atom actualType = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::string out;
  // The request length is counted in 32-bit units, so 1024 allows up to 4096 bytes. Only 8-bit
  // data of exactly the requested type is kept; anything else gives an empty string.
  if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actualType, &format,
                         &items, &after, &data) == Success &&
      data != nullptr) {
    if (actualType == type && format == 8) out.assign(reinterpret_cast<char*>(data), items);
  }
  // The returned data is freed even when its type or format was rejected.
  if (data) XFree(data);
  return out;
}

std::string windowTitle(Display* display, Window window, Atom netWmName, Atom utf8) {
  std::string title = readProperty(display, window, netWmName, utf8);
  // An empty UTF-8 name also sends the lookup to XFetchName, so a window with an empty modern name
  // falls back to its legacy name.
  if (title.empty()) {
    // Legacy name; good enough for Latin titles.
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
      title = name;
      XFree(name);
    }
  }
  return title;
}

int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

bool ReadTopLevelTitles(std::vector<std::string>* titles) {
  titles->clear();
  const char* platformName = std::getenv("QT_QPA_PLATFORM");
  // A platform name starting with "offscreen" means there is no display to look at, so the
  // function returns false without opening X.
  if (platformName && std::strncmp(platformName, "offscreen", 9) == 0) return false;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  // Windows may vanish while we look at them.
  auto* previous = XSetErrorHandler(ignoreXErrors);

  const Window root = DefaultRootWindow(display);
  const Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
  const Atom netWmName = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);

  Atom actualType = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  bool listed = false;
  // Up to 4096 window ids are read. Xlib hands 32-bit format data to the client as an array of
  // long, which is why the data is read as unsigned long.
  if (XGetWindowProperty(display, root, clientList, 0, 4096, False, XA_WINDOW, &actualType,
                         &format, &items, &after, &data) == Success &&
      data != nullptr && actualType == XA_WINDOW && format == 32) {
    listed = true;
    const auto* windows = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long i = 0; i < items; ++i)
      titles->push_back(windowTitle(display, windows[i], netWmName, utf8));
  }
  if (data) XFree(data);

  // The tree walk runs only when the client list could not be read, so the two sources are never
  // mixed.
  if (!listed) {
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count)) {
      for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable)
          titles->push_back(windowTitle(display, children[i], netWmName, utf8));
      }
      if (children) XFree(children);
    }
  }
  // XSync flushes the requests still pending, so any error they cause reaches ignoreXErrors before
  // the old handler comes back.
  XSync(display, False);
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  return true;
}

bool AcquireInstanceLock(const std::string& folder) {
  std::string dir = folder;
  if (dir.empty()) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    dir = runtime && *runtime ? runtime : "/tmp";
  }
  // One lock file per user id. For example, folder "/run/user/1000" and uid 1000 give
  // "/run/user/1000/repetora-1000.lock".
  const std::string path = dir + "/repetora-" + std::to_string(getuid()) + ".lock";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return true;  // cannot tell: let the program run
  // LOCK_NB makes the call fail at once instead of waiting when another process holds the lock.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  return true;  // the descriptor stays open, holding the lock until exit
}

bool AnotherInstanceRuns() {
  std::vector<std::string> titles;
  // A matching title decides at once, and the lock is not taken in that case. Otherwise this call
  // takes the lock and keeps it for the rest of the process.
  if (ReadTopLevelTitles(&titles) && TitlesShowRunningInstance(titles)) return true;
  // A window hidden behind its tray icon has no title in the window
  // manager's list, and without a display there are no titles at all: the
  // lock catches both.
  return !AcquireInstanceLock();
}

}  // namespace repetora::app
