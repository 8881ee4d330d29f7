// The simulated desktop: top-level windows and their element trees in memory, run on a VirtualClock, with
// a log of every input and close and fault knobs per operation. Test support only; nothing in the program's
// normal start uses it. SimQQ (sim_qq.hpp) builds the QQ client on top of it.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "varnholt/platform/clock.hpp"
#include "varnholt/platform/desktop.hpp"

namespace varnholt::platform::sim {

// One element. A node with a non-zero handle is a top-level window. Tests and SimQQ change fields freely;
// the next desktop call sees the change.
struct Node {
  std::string name;  // how the log names it
  ControlKind kind = ControlKind::Other;
  std::string text;  // Name, or the Text pattern's text
  std::string class_name;
  Rect rect;
  bool visible = true;  // not off-screen; for a top-level window also IsWindowVisible
  bool enabled = true;
  bool gone = false;  // removed from its window (an element QQ has dropped)
  std::vector<std::shared_ptr<Node>> children;

  // Top-level windows only.
  std::int64_t handle = 0;
  std::int64_t pid = 0;
  bool minimised = false;
  bool maximised = false;
  bool hung = false;  // does not answer the Win32 text query
  bool closed = false;
  bool ignores_close = false;     // WM_CLOSE has no effect
  double close_delay_s = 0.0;     // from a posted WM_CLOSE to the closed window; listed as before meanwhile
  std::optional<RgbImage> image;  // what a screen copy shows; a plain image of the window's size otherwise

  // Reactions of the program behind the element (SimQQ sets them).
  std::function<void()> on_click;
  std::function<void()> on_double_click;
  std::function<void()> on_text_changed;

  Node* window = nullptr;  // the top-level window the node belongs to (itself for a window)
};

// The operations a fault can be injected into. A failing enumeration or descendant search yields nothing,
// as the interface promises; every other failing operation throws DesktopError.
enum class Op {
  TopLevelWindows,
  ElementFromHandle,
  Exists,
  FindTopLevelWindows,
  MovePointer,
  PostClose,
  ProcessId,
  Rectangle,
  Descendants,
  SetFocus,
  Click,
  DoubleClick,
  Type,
  Capture,
  Win32ProcessId,
  Win32Text,
  Win32Rectangle,
};

class SimDesktop : public Desktop {
 public:
  // The pauses inside the layer's own operations, on the virtual clock.
  struct Pauses {
    double click_s = 0.1;
    double move_s = 0.1;
    double key_s = 0.01;

    // No pauses, so that times show the caller's own waits alone.
    static Pauses none() { return {.click_s = 0, .move_s = 0, .key_s = 0}; }
  };

  explicit SimDesktop(VirtualClock& clock);

  // Adds a top-level window, last in the order of adding and topmost in z-order, and gives it the next
  // handle, unless it has one. Returns the window, owned by the desktop.
  std::shared_ptr<Node> add_window(Node window);
  // Appends a child to `parent` and returns it.
  std::shared_ptr<Node> add_child(Node& parent, Node child);
  // The open window with this handle; throws std::out_of_range when there is none.
  Node& window(std::int64_t handle);
  // Closes a window as if the user had: its elements are gone from then on.
  void close(Node& window);
  // Marks an element and everything below it gone and takes it out of its parent.
  void remove(Node& parent, const std::shared_ptr<Node>& child);

  // Runs `change` once the virtual clock reaches `time_s` (VirtualClock::at: on the thread that sleeps or
  // advances through that time). The desktop is not thread-safe: while another thread drives it, change it
  // only through such scheduled changes.
  void at(double time_s, std::function<void()> change);
  double now();

  // After `skip` calls that succeed, the next `times` calls of `op` (on the element or window of that name,
  // or on any when empty) fail. With `error`, those calls throw it instead, enumerations and descendant
  // searches too: a failure outside UI Automation, such as memory running out.
  void fail_next(Op op, const std::string& target = "", int times = 1, int skip = 0,
                 std::exception_ptr error = nullptr);

  // Every input, focus, capture and close so far, as "focus(main) click(search) type(search,12345)".
  std::string log() const;
  // The same with the virtual time of each entry: "0.3 focus(main) 0.4 click(search)".
  std::string timed_log() const;
  std::int64_t pointer_x() const { return _pointer_x; }
  std::int64_t pointer_y() const { return _pointer_y; }

  Pauses pauses;
  // Top-level windows list in z-order, the most recently opened, focused, clicked or typed into first,
  // as Windows lists them; otherwise in the order they were added.
  bool z_order = false;
  // Typed text reaches the control one character at a time, each followed by its key pause, and the
  // control's reaction runs after each; otherwise the whole text arrives at once.
  bool keys_one_by_one = false;
  // Called after every pointer move with its point (SimQQ shows a hovered row's buttons).
  std::function<void(std::int64_t x, std::int64_t y)> on_pointer_move;

  std::vector<std::shared_ptr<Element>> top_level_windows() override;
  std::shared_ptr<Element> element_from_handle(std::int64_t handle) override;
  bool exists(std::int64_t handle, double timeout_s) override;
  std::vector<std::shared_ptr<Win32Window>> find_top_level_windows(const std::string& class_name,
                                                                   const std::string& title) override;
  void move_pointer(std::int64_t x, std::int64_t y) override;
  void post_close(std::int64_t handle) override;

  // For the element classes of the .cpp file.
  void settle();
  bool should_fail(Op op, const std::string& target);
  void record(const std::string& entry);
  void move_pointer_silently(std::int64_t x, std::int64_t y);
  // Brings the window to the top of the z-order.
  void raise(Node& window);
  VirtualClock& clock() { return _clock; }

 private:
  struct Fault {
    Op op;
    std::string target;
    int remaining;
    int skip;
    std::exception_ptr error;
  };
  struct Entry {
    double time_s;
    std::string text;
  };

  std::shared_ptr<Node> _find_open(std::int64_t handle);
  // The windows in listing order: z-order or the order they were added.
  const std::vector<std::shared_ptr<Node>>& _listed() const;

  VirtualClock& _clock;
  std::vector<std::shared_ptr<Node>> _windows;
  std::vector<std::shared_ptr<Node>> _stacking;  // topmost first
  std::vector<Fault> _faults;
  std::vector<Entry> _log;
  std::int64_t _next_handle = 0x10010;
  std::int64_t _pointer_x = 0;
  std::int64_t _pointer_y = 0;
};

}  // namespace varnholt::platform::sim
