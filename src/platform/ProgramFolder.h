#pragma once
#include <string>

namespace repetora::platform {

// The folder of the running executable, without a trailing slash. Companion
// modules and the help document are found there.
std::string programFolder();

// Where the program keeps files it writes (settings, list cache, lyric
// exchange file): the program folder when it is writable, else
// $XDG_CONFIG_HOME/repetora (~/.config/repetora), created on demand.
// REPETORA_DATA_DIR overrides both, so tests and portable installs can choose.
std::string dataFolder();

// dataFolder() + "/" + name.
std::string dataFile(const std::string& name);

}  // namespace repetora::platform
