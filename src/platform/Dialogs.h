#pragma once
#include <string_view>

namespace repetora::platform {

// Message boxes and file choosers. The engine reports what the user must see
// through this interface; the window implements it with Qt, tests with fakes,
// and headless tools pass nullptr where a message would go.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A plain message box with one OK button; texts are UTF-8.
  virtual void message(std::string_view text, std::string_view caption) = 0;
  // A Yes/No question; true for Yes.
  virtual bool askYesNo(std::string_view text, std::string_view caption) = 0;
};

}  // namespace repetora::platform
