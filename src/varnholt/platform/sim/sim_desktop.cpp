#include "varnholt/platform/sim/sim_desktop.hpp"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace varnholt::platform::sim {

namespace {

const char* op_name(Op op) {
  switch (op) {
    case Op::TopLevelWindows:
      return "top_level_windows";
    case Op::ElementFromHandle:
      return "element_from_handle";
    case Op::Exists:
      return "exists";
    case Op::FindTopLevelWindows:
      return "find_top_level_windows";
    case Op::MovePointer:
      return "move_pointer";
    case Op::PostClose:
      return "post_close";
    case Op::ProcessId:
      return "process_id";
    case Op::Rectangle:
      return "rectangle";
    case Op::Descendants:
      return "descendants";
    case Op::SetFocus:
      return "set_focus";
    case Op::Click:
      return "click";
    case Op::DoubleClick:
      return "double_click";
    case Op::Type:
      return "type";
    case Op::Capture:
      return "capture";
    case Op::Win32ProcessId:
      return "win32_process_id";
    case Op::Win32Text:
      return "win32_text";
    case Op::Win32Rectangle:
      return "win32_rectangle";
  }
  return "?";
}

DesktopError injected(Op op, const std::string& target) {
  return DesktopError(std::string("模拟故障：") + op_name(op) + "(" + target + ")");
}

void attach(Node& node, Node* window) {
  node.window = window;
  for (auto& child : node.children) attach(*child, window);
}

void mark_gone(Node& node) {
  node.gone = true;
  for (auto& child : node.children) mark_gone(*child);
}

void collect(const Node& node, std::vector<std::shared_ptr<Node>>& out) {
  for (const auto& child : node.children) {
    out.push_back(child);
    collect(*child, out);
  }
}

std::string format_time(double time_s) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", time_s);
  std::string text = buffer;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

// A plain image of the window's size; the colour tells windows apart.
RgbImage plain_image(const Node& window, const Rect& rect) {
  RgbImage image{static_cast<int>(rect.width()), static_cast<int>(rect.height()), {}};
  image.pixels.resize(static_cast<size_t>(image.width) * image.height * 3);
  auto shade = static_cast<std::uint8_t>(window.handle & 0xff);
  for (size_t i = 0; i < image.pixels.size(); i += 3) {
    image.pixels[i] = shade;
    image.pixels[i + 1] = 0x80;
    image.pixels[i + 2] = 0xff;
  }
  return image;
}

class SimElement : public Element {
 public:
  SimElement(SimDesktop& sim, std::shared_ptr<Node> node)
      : _sim(sim), _node(std::move(node)), _kind(_node->kind), _handle(_node->handle) {}

  ControlKind control_kind() override { return _kind; }

  std::string text() override {
    _sim.settle();
    return _alive() ? _node->text : std::string();
  }

  std::string class_name() override {
    _sim.settle();
    return _alive() ? _node->class_name : std::string();
  }

  std::int64_t process_id() override {
    _check(Op::ProcessId);
    return _node->window->pid;
  }

  std::int64_t handle() override { return _handle; }

  Rect rectangle() override {
    _check(Op::Rectangle);
    return _node->rect;
  }

  std::vector<std::shared_ptr<Element>> descendants() override {
    _sim.settle();
    std::vector<std::shared_ptr<Element>> elements;
    if (!_alive() || _sim.should_fail(Op::Descendants, _node->name)) return elements;
    std::vector<std::shared_ptr<Node>> nodes;
    collect(*_node, nodes);
    for (auto& node : nodes) elements.push_back(std::make_shared<SimElement>(_sim, node));
    return elements;
  }

  void set_focus() override {
    _check(Op::SetFocus);
    Node& window = *_node->window;
    window.minimised = false;
    _sim.raise(window);
    _sim.record("focus(" + _node->name + ")");
  }

  void click() override {
    _check(Op::Click);
    _press("click", _node->on_click);
  }

  void double_click() override {
    _check(Op::DoubleClick);
    _press("double_click", _node->on_double_click);
  }

  void type_select_all_delete() override {
    _check_typing();
    _node->text.clear();
    _sim.record("clear(" + _node->name + ")");
    if (_node->on_text_changed) _node->on_text_changed();
    _sim.clock().sleep(2 * _sim.pauses.key_s);
  }

  void type_text(const std::string& text) override {
    _check_typing();
    _sim.record("type(" + _node->name + "," + text + ")");
    if (_sim.keys_one_by_one) {
      // The text is UTF-8: a character is a lead byte with its continuation bytes.
      for (size_t start = 0; start < text.size();) {
        size_t end = start + 1;
        while (end < text.size() && (text[end] & 0xc0) == 0x80) ++end;
        _node->text += text.substr(start, end - start);
        if (_node->on_text_changed) _node->on_text_changed();
        _sim.clock().sleep(_sim.pauses.key_s);
        start = end;
      }
      return;
    }
    _node->text += text;
    if (_node->on_text_changed) _node->on_text_changed();
    // One key action per character; the text is UTF-8, so count code points.
    auto characters = std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xc0) != 0x80; });
    _sim.clock().sleep(static_cast<double>(characters) * _sim.pauses.key_s);
  }

  std::optional<RgbImage> capture() override {
    _check(Op::Capture);
    Rect rect = _node->rect;
    _sim.record("capture(" + _node->name + ")");
    if (rect.width() <= 0 || rect.height() <= 0) return std::nullopt;
    if (_node->image) return _node->image;
    return plain_image(*_node->window, rect);
  }

 private:
  bool _alive() const { return !_node->gone && !_node->window->closed; }

  void _check(Op op) {
    _sim.settle();
    if (!_alive()) throw DesktopError("元素已不存在：" + _node->name);
    if (_sim.should_fail(op, _node->name)) throw injected(op, _node->name);
  }

  void _check_typing() {
    _check(Op::Type);
    const Node& window = *_node->window;
    if (!_node->visible || !_node->enabled || !window.visible || window.minimised) {
      throw DesktopError("元素不可见或未启用，无法输入：" + _node->name);
    }
    // Typing focuses the control first.
    _sim.raise(*_node->window);
  }

  void _press(const char* action, const std::function<void()>& reaction) {
    _sim.raise(*_node->window);
    const Rect& rect = _node->rect;
    _sim.move_pointer_silently(rect.left + rect.width() / 2, rect.top + rect.height() / 2);
    _sim.record(std::string(action) + "(" + _node->name + ")");
    if (reaction) reaction();
    _sim.clock().sleep(_sim.pauses.click_s);
  }

  SimDesktop& _sim;
  std::shared_ptr<Node> _node;
  ControlKind _kind;
  std::int64_t _handle;
};

class SimWin32Window : public Win32Window {
 public:
  SimWin32Window(SimDesktop& sim, std::shared_ptr<Node> window) : _sim(sim), _window(std::move(window)) {}

  std::int64_t handle() override { return _window->handle; }

  std::int64_t process_id() override {
    _check(Op::Win32ProcessId);
    return _window->pid;
  }

  std::string text() override {
    _check(Op::Win32Text);
    if (_window->hung) {
      _sim.clock().sleep(0.5);
      throw DesktopError("窗口没有响应文本查询：" + _window->name);
    }
    return _window->text;
  }

  Rect rectangle() override {
    _check(Op::Win32Rectangle);
    return _window->rect;
  }

 private:
  void _check(Op op) {
    _sim.settle();
    if (_window->closed) throw DesktopError("窗口句柄无效：" + _window->name);
    if (_sim.should_fail(op, _window->name)) throw injected(op, _window->name);
  }

  SimDesktop& _sim;
  std::shared_ptr<Node> _window;
};

}  // namespace

SimDesktop::SimDesktop(VirtualClock& clock) : _clock(clock) {}

std::shared_ptr<Node> SimDesktop::add_window(Node window) {
  auto node = std::make_shared<Node>(std::move(window));
  if (node->handle == 0) node->handle = _next_handle;
  _next_handle = std::max(_next_handle, node->handle) + 0x10;
  if (node->name.empty()) node->name = "window-" + std::to_string(_windows.size() + 1);
  attach(*node, node.get());
  _windows.push_back(node);
  _stacking.insert(_stacking.begin(), node);
  return node;
}

std::shared_ptr<Node> SimDesktop::add_child(Node& parent, Node child) {
  auto node = std::make_shared<Node>(std::move(child));
  attach(*node, parent.window);
  parent.children.push_back(node);
  return node;
}

Node& SimDesktop::window(std::int64_t handle) {
  std::shared_ptr<Node> found = _find_open(handle);
  if (found == nullptr) throw std::out_of_range("no open simulated window " + std::to_string(handle));
  return *found;
}

void SimDesktop::close(Node& window) {
  window.closed = true;
  mark_gone(window);
}

void SimDesktop::remove(Node& parent, const std::shared_ptr<Node>& child) {
  mark_gone(*child);
  std::erase(parent.children, child);
}

void SimDesktop::at(double time_s, std::function<void()> change) { _clock.at(time_s, std::move(change)); }

double SimDesktop::now() { return _clock.monotonic(); }

void SimDesktop::fail_next(Op op, const std::string& target, int times, int skip, std::exception_ptr error) {
  _faults.push_back({op, target, times, skip, std::move(error)});
}

bool SimDesktop::should_fail(Op op, const std::string& target) {
  for (auto it = _faults.begin(); it != _faults.end(); ++it) {
    if (it->op != op || (!it->target.empty() && it->target != target)) continue;
    if (it->skip > 0) {
      --it->skip;
      return false;
    }
    std::exception_ptr error = it->error;
    if (--it->remaining <= 0) _faults.erase(it);
    if (error) std::rethrow_exception(error);
    return true;
  }
  return false;
}

void SimDesktop::settle() { _clock.settle(); }

void SimDesktop::record(const std::string& entry) { _log.push_back({_clock.monotonic(), entry}); }

std::string SimDesktop::log() const {
  std::string text;
  for (const Entry& entry : _log) text += (text.empty() ? "" : " ") + entry.text;
  return text;
}

std::string SimDesktop::timed_log() const {
  std::string text;
  for (const Entry& entry : _log) text += (text.empty() ? "" : " ") + format_time(entry.time_s) + " " + entry.text;
  return text;
}

std::shared_ptr<Node> SimDesktop::_find_open(std::int64_t handle) {
  for (auto& window : _windows) {
    if (window->handle == handle && !window->closed) return window;
  }
  return nullptr;
}

const std::vector<std::shared_ptr<Node>>& SimDesktop::_listed() const { return z_order ? _stacking : _windows; }

void SimDesktop::raise(Node& window) {
  auto found =
      std::find_if(_stacking.begin(), _stacking.end(), [&](const auto& node) { return node.get() == &window; });
  if (found != _stacking.end()) std::rotate(_stacking.begin(), found, found + 1);
}

std::vector<std::shared_ptr<Element>> SimDesktop::top_level_windows() {
  settle();
  std::vector<std::shared_ptr<Element>> elements;
  if (should_fail(Op::TopLevelWindows, "")) return elements;
  for (auto& window : _listed()) {
    if (window->closed || !window->visible || window->minimised) continue;
    elements.push_back(std::make_shared<SimElement>(*this, window));
  }
  return elements;
}

std::shared_ptr<Element> SimDesktop::element_from_handle(std::int64_t handle) {
  settle();
  std::shared_ptr<Node> window = _find_open(handle);
  std::string name = window ? window->name : std::to_string(handle);
  if (should_fail(Op::ElementFromHandle, name)) throw injected(Op::ElementFromHandle, name);
  if (window == nullptr) throw DesktopError("没有元素对应窗口句柄 " + std::to_string(handle));
  return std::make_shared<SimElement>(*this, window);
}

bool SimDesktop::exists(std::int64_t handle, double timeout_s) {
  double start = _clock.monotonic();
  while (true) {
    settle();
    std::shared_ptr<Node> window = _find_open(handle);
    std::string name = window ? window->name : std::to_string(handle);
    if (should_fail(Op::Exists, name)) throw injected(Op::Exists, name);
    if (window != nullptr) return true;
    double left = timeout_s - (_clock.monotonic() - start);
    if (left <= 0) return false;
    _clock.sleep(std::min(0.3, left));
  }
}

std::vector<std::shared_ptr<Win32Window>> SimDesktop::find_top_level_windows(const std::string& class_name,
                                                                             const std::string& title) {
  settle();
  if (should_fail(Op::FindTopLevelWindows, "")) throw injected(Op::FindTopLevelWindows, "");
  std::vector<std::shared_ptr<Win32Window>> found;
  for (auto& window : _listed()) {
    if (window->closed || window->class_name != class_name) continue;
    if (window->hung) {
      // The text query gives up after its time-out; a window without text never matches.
      _clock.sleep(0.5);
      continue;
    }
    if (window->text != title || !window->visible) continue;
    found.push_back(std::make_shared<SimWin32Window>(*this, window));
  }
  return found;
}

void SimDesktop::move_pointer(std::int64_t x, std::int64_t y) {
  settle();
  if (should_fail(Op::MovePointer, "")) throw injected(Op::MovePointer, "");
  move_pointer_silently(x, y);
  record("move(" + std::to_string(x) + "," + std::to_string(y) + ")");
  if (on_pointer_move) on_pointer_move(x, y);
  _clock.sleep(pauses.move_s);
}

void SimDesktop::move_pointer_silently(std::int64_t x, std::int64_t y) {
  _pointer_x = x;
  _pointer_y = y;
}

void SimDesktop::post_close(std::int64_t handle) {
  settle();
  std::shared_ptr<Node> window = _find_open(handle);
  std::string name = window ? window->name : std::to_string(handle);
  if (should_fail(Op::PostClose, name)) throw injected(Op::PostClose, name);
  if (window == nullptr) throw DesktopError("窗口句柄无效：" + name);
  record("close(" + name + ")");
  if (window->ignores_close) return;
  if (window->close_delay_s <= 0) {
    close(*window);
    return;
  }
  // QQ carries the close out on its own time; until then the window is listed and answers as before.
  _clock.at(_clock.monotonic() + window->close_delay_s, [this, window] {
    if (!window->closed) close(*window);
  });
}

}  // namespace varnholt::platform::sim
