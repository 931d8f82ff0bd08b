#pragma once
#include <string_view>

namespace repetora::platform {

// The main window's controls, addressed by their control IDs (see
// ControlIds.h). The engine changes controls only through this interface;
// the window implements it, tests record what was done.
//
// Setters may be called from any thread. A call from another thread than the
// window's is carried out on the window thread later, without the caller
// waiting for it, so a worker can never be held up by a busy window.
// Getters belong to the window thread.
class Dialog {
 public:
  virtual ~Dialog() = default;

  virtual void enable(int id, bool enabled) = 0;
  // Caption of a button or text of a static; UTF-8.
  virtual void setText(int id, std::string_view text) = 0;
  // Draws the control again (a skinned button after its state changed).
  virtual void repaint(int id) = 0;

  // Check boxes and push-like check buttons.
  virtual void setCheck(int id, bool checked) = 0;
  virtual bool getCheck(int id) = 0;

  // Trackbars.
  virtual void setSliderRange(int id, int minimum, int maximum) = 0;
  virtual void setSliderPosition(int id, int position) = 0;
  virtual int getSliderPosition(int id) = 0;
  // The highlighted band of a trackbar.
  virtual void setSliderSelection(int id, int first, int last) = 0;

  // Progress bars.
  virtual void setProgressRange(int id, int minimum, int maximum) = 0;
  virtual void setProgress(int id, int position) = 0;

  // Drop-down lists; -1 for no selection.
  virtual void setComboSelection(int id, int index) = 0;
  virtual int getComboSelection(int id) = 0;
};

}  // namespace repetora::platform
