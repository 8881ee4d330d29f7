// The desktop as the QQ automation sees it: UI Automation elements (top-level windows and what lies below
// them), Win32 enumeration of top-level windows, synthetic pointer and keyboard input, screen copies and a
// posted close. Used by QQAutomation; the Windows backend, the simulated desktop and the Linux stand-in
// implement it. Standard library only, so the Windows backend builds with mingw-w64 alone.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "varnholt/platform/rgb_image.hpp"

namespace varnholt::platform {

// A screen rectangle in the pixels a DPI-aware process sees; right and bottom are exclusive.
struct Rect {
  std::int64_t left = 0;
  std::int64_t top = 0;
  std::int64_t right = 0;
  std::int64_t bottom = 0;

  std::int64_t width() const { return right - left; }
  std::int64_t height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};

// The control kinds that the automation tells apart, grouped as UI Automation control types:
// Edit; ListItem or DataItem; Button, CheckBox or RadioButton; anything else.
enum class ControlKind { Edit, ListItem, Button, Other };

// A failure inside the desktop layer: an element that has gone, input the system refused, a failed OS call.
// Backends may also throw the system's OS error kinds; callers treat both alike.
class DesktopError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One UI Automation element. Elements are handed out as shared pointers and stay valid objects after the
// control they stand for has gone; the operations below then answer as each one states. Not thread-safe:
// use an element on the thread that obtained it.
class Element {
 public:
  virtual ~Element() = default;

  // The control kind, read when the element was obtained.
  virtual ControlKind control_kind() = 0;
  // The Text pattern's whole document text when the element has a non-empty class name and offers the
  // pattern (and reading it works), otherwise its Name. Never throws: empty for an element that has gone.
  virtual std::string text() = 0;
  // ClassName (for a native top-level window its window class); empty when the element has gone.
  virtual std::string class_name() = 0;
  // ProcessId of the owning process; throws when the element has gone.
  virtual std::int64_t process_id() = 0;
  // NativeWindowHandle as read when the element was obtained; 0 for an element without a window.
  virtual std::int64_t handle() = 0;
  // BoundingRectangle in screen coordinates; throws when the element has gone.
  virtual Rect rectangle() = 0;
  // Every element below this one at any depth, in the order one descendant-scope search returns them (tree
  // order). A search that fails inside UI Automation yields no elements, never an error.
  virtual std::vector<std::shared_ptr<Element>> descendants() = 0;
  // Restores a minimised window (maximised again when it was maximised before), then SetFocus. A refusal of
  // SetFocus is no failure; throws when the element has gone. No wait follows.
  virtual void set_focus() = 0;
  // A left-button press and release at the rectangle's centre (halves truncated), after waiting until the
  // last user input is older than the double-click time, then a pause of about 0.1 s. No visibility or
  // enabled test; throws when the rectangle cannot be read or the input is blocked.
  virtual void click() = 0;
  // As click, with press and release sent twice in immediate succession at the same point.
  virtual void double_click() = 0;
  // Ctrl+A then Backspace, as virtual keys. Throws unless the element is visible (not off-screen) and
  // enabled; focuses it first; 0.01 s after each key action; blocked input (fewer events inserted than
  // sent) throws.
  virtual void type_select_all_delete() = 0;
  // `text` as Unicode character input, blanks included, with the rules of type_select_all_delete.
  virtual void type_text(const std::string& text) = 0;
  // What the screen shows inside the element's rectangle now (windows on top included), or no image when
  // the rectangle has zero width or height. Throws when the rectangle cannot be read or the copy fails.
  virtual std::optional<RgbImage> capture() = 0;
};

// A top-level window found by Win32 enumeration. Each read asks the window afresh and throws when it has
// gone (or does not answer).
class Win32Window {
 public:
  virtual ~Win32Window() = default;
  virtual std::int64_t handle() = 0;
  // GetWindowThreadProcessId.
  virtual std::int64_t process_id() = 0;
  // The window text, read with the 500 ms WM_GETTEXTLENGTH query of find_top_level_windows.
  virtual std::string text() = 0;
  // GetWindowRect, screen coordinates, may be negative. A minimised window reports the rectangle it returns
  // to when restored instead (its own is the parked icon far off-screen, which would look too small).
  virtual Rect rectangle() = 0;
};

// The desktop. One object serves the whole process; the pauses and waits inside its operations run on the
// clock it was made with. UI Automation calls belong to the thread that makes them (see Element).
class Desktop {
 public:
  virtual ~Desktop() = default;

  // The visible top-level windows: the children of the UI Automation root, in the order it returns them,
  // keeping those not marked off-screen (a minimised window is off-screen). A failed enumeration yields an
  // empty list, never an error.
  virtual std::vector<std::shared_ptr<Element>> top_level_windows() = 0;

  // The top-level element with this native handle, looked up now, visible or not. Throws when no element
  // answers to the handle.
  virtual std::shared_ptr<Element> element_from_handle(std::int64_t handle) = 0;

  // The existence test: looks the handle up at once and again every 0.3 s (the last wait shortened to the
  // time left) until a try succeeds or `timeout_s` has passed. False only when every try found no element;
  // any other failure of a try throws.
  virtual bool exists(std::int64_t handle, double timeout_s) = 0;

  // Win32: the top-level windows in EnumWindows order whose class is exactly `class_name`, whose text is
  // exactly `title` and which are visible (IsWindowVisible; enabled or not). The text is read with a 500 ms
  // WM_GETTEXTLENGTH query that gives up at once on a hung window; a window that does not answer has no
  // text. Throws when the enumeration itself fails.
  virtual std::vector<std::shared_ptr<Win32Window>> find_top_level_windows(const std::string& class_name,
                                                                           const std::string& title) = 0;

  // SetCursorPos plus one absolute mouse-move input event, then a pause of about 0.1 s. No button.
  virtual void move_pointer(std::int64_t x, std::int64_t y) = 0;

  // PostMessage(WM_CLOSE, 0, 0) to the window; returns at once. Throws when the post fails.
  virtual void post_close(std::int64_t handle) = 0;
};

// The desktop of the platform the program runs on, with the real clock. On a platform without a Windows
// desktop every operation throws a DesktopError saying that QQ automation needs Windows.
Desktop& default_desktop();

}  // namespace varnholt::platform
