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
      : sim_(sim), node_(std::move(node)), kind_(node_->kind), handle_(node_->handle) {}

  ControlKind control_kind() override { return kind_; }

  std::string text() override {
    sim_.settle();
    return alive() ? node_->text : std::string();
  }

  std::string class_name() override {
    sim_.settle();
    return alive() ? node_->class_name : std::string();
  }

  std::int64_t process_id() override {
    check(Op::ProcessId);
    return node_->window->pid;
  }

  std::int64_t handle() override { return handle_; }

  Rect rectangle() override {
    check(Op::Rectangle);
    return node_->rect;
  }

  std::vector<std::shared_ptr<Element>> descendants() override {
    sim_.settle();
    std::vector<std::shared_ptr<Element>> elements;
    if (!alive() || sim_.should_fail(Op::Descendants, node_->name)) return elements;
    std::vector<std::shared_ptr<Node>> nodes;
    collect(*node_, nodes);
    for (auto& node : nodes) elements.push_back(std::make_shared<SimElement>(sim_, node));
    return elements;
  }

  void set_focus() override {
    check(Op::SetFocus);
    Node& window = *node_->window;
    window.minimised = false;
    sim_.record("focus(" + node_->name + ")");
  }

  void click() override {
    check(Op::Click);
    press("click", node_->on_click);
  }

  void double_click() override {
    check(Op::DoubleClick);
    press("double_click", node_->on_double_click);
  }

  void type_select_all_delete() override {
    check_typing();
    node_->text.clear();
    sim_.record("clear(" + node_->name + ")");
    if (node_->on_text_changed) node_->on_text_changed();
    sim_.clock().sleep(2 * sim_.pauses.key_s);
  }

  void type_text(const std::string& text) override {
    check_typing();
    node_->text += text;
    sim_.record("type(" + node_->name + "," + text + ")");
    if (node_->on_text_changed) node_->on_text_changed();
    // One key action per character; the text is UTF-8, so count code points.
    auto characters = std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xc0) != 0x80; });
    sim_.clock().sleep(static_cast<double>(characters) * sim_.pauses.key_s);
  }

  std::optional<RgbImage> capture() override {
    check(Op::Capture);
    Rect rect = node_->rect;
    sim_.record("capture(" + node_->name + ")");
    if (rect.width() <= 0 || rect.height() <= 0) return std::nullopt;
    if (node_->image) return node_->image;
    return plain_image(*node_->window, rect);
  }

 private:
  bool alive() const { return !node_->gone && !node_->window->closed; }

  void check(Op op) {
    sim_.settle();
    if (!alive()) throw DesktopError("元素已不存在：" + node_->name);
    if (sim_.should_fail(op, node_->name)) throw injected(op, node_->name);
  }

  void check_typing() {
    check(Op::Type);
    const Node& window = *node_->window;
    if (!node_->visible || !node_->enabled || !window.visible || window.minimised) {
      throw DesktopError("元素不可见或未启用，无法输入：" + node_->name);
    }
  }

  void press(const char* action, const std::function<void()>& reaction) {
    const Rect& rect = node_->rect;
    sim_.move_pointer_silently(rect.left + rect.width() / 2, rect.top + rect.height() / 2);
    sim_.record(std::string(action) + "(" + node_->name + ")");
    if (reaction) reaction();
    sim_.clock().sleep(sim_.pauses.click_s);
  }

  SimDesktop& sim_;
  std::shared_ptr<Node> node_;
  ControlKind kind_;
  std::int64_t handle_;
};

class SimWin32Window : public Win32Window {
 public:
  SimWin32Window(SimDesktop& sim, std::shared_ptr<Node> window) : sim_(sim), window_(std::move(window)) {}

  std::int64_t handle() override { return window_->handle; }

  std::int64_t process_id() override {
    check(Op::Win32ProcessId);
    return window_->pid;
  }

  std::string text() override {
    check(Op::Win32Text);
    if (window_->hung) {
      sim_.clock().sleep(0.5);
      throw DesktopError("窗口没有响应文本查询：" + window_->name);
    }
    return window_->text;
  }

  Rect rectangle() override {
    check(Op::Win32Rectangle);
    return window_->rect;
  }

 private:
  void check(Op op) {
    sim_.settle();
    if (window_->closed) throw DesktopError("窗口句柄无效：" + window_->name);
    if (sim_.should_fail(op, window_->name)) throw injected(op, window_->name);
  }

  SimDesktop& sim_;
  std::shared_ptr<Node> window_;
};

}  // namespace

SimDesktop::SimDesktop(VirtualClock& clock) : clock_(clock) {}

std::shared_ptr<Node> SimDesktop::add_window(Node window) {
  auto node = std::make_shared<Node>(std::move(window));
  if (node->handle == 0) node->handle = next_handle_;
  next_handle_ = std::max(next_handle_, node->handle) + 0x10;
  if (node->name.empty()) node->name = "window-" + std::to_string(windows_.size() + 1);
  attach(*node, node.get());
  windows_.push_back(node);
  return node;
}

std::shared_ptr<Node> SimDesktop::add_child(Node& parent, Node child) {
  auto node = std::make_shared<Node>(std::move(child));
  attach(*node, parent.window);
  parent.children.push_back(node);
  return node;
}

Node& SimDesktop::window(std::int64_t handle) {
  std::shared_ptr<Node> found = find_open(handle);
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

void SimDesktop::at(double time_s, std::function<void()> change) { clock_.at(time_s, std::move(change)); }

double SimDesktop::now() { return clock_.monotonic(); }

void SimDesktop::fail_next(Op op, const std::string& target, int times, int skip, std::exception_ptr error) {
  faults_.push_back({op, target, times, skip, std::move(error)});
}

bool SimDesktop::should_fail(Op op, const std::string& target) {
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->op != op || (!it->target.empty() && it->target != target)) continue;
    if (it->skip > 0) {
      --it->skip;
      return false;
    }
    std::exception_ptr error = it->error;
    if (--it->remaining <= 0) faults_.erase(it);
    if (error) std::rethrow_exception(error);
    return true;
  }
  return false;
}

void SimDesktop::settle() { clock_.settle(); }

void SimDesktop::record(const std::string& entry) { log_.push_back({clock_.monotonic(), entry}); }

std::string SimDesktop::log() const {
  std::string text;
  for (const Entry& entry : log_) text += (text.empty() ? "" : " ") + entry.text;
  return text;
}

std::string SimDesktop::timed_log() const {
  std::string text;
  for (const Entry& entry : log_) text += (text.empty() ? "" : " ") + format_time(entry.time_s) + " " + entry.text;
  return text;
}

std::shared_ptr<Node> SimDesktop::find_open(std::int64_t handle) {
  for (auto& window : windows_) {
    if (window->handle == handle && !window->closed) return window;
  }
  return nullptr;
}

std::vector<std::shared_ptr<Element>> SimDesktop::top_level_windows() {
  settle();
  std::vector<std::shared_ptr<Element>> elements;
  if (should_fail(Op::TopLevelWindows, "")) return elements;
  for (auto& window : windows_) {
    if (window->closed || !window->visible || window->minimised) continue;
    elements.push_back(std::make_shared<SimElement>(*this, window));
  }
  return elements;
}

std::shared_ptr<Element> SimDesktop::element_from_handle(std::int64_t handle) {
  settle();
  std::shared_ptr<Node> window = find_open(handle);
  std::string name = window ? window->name : std::to_string(handle);
  if (should_fail(Op::ElementFromHandle, name)) throw injected(Op::ElementFromHandle, name);
  if (window == nullptr) throw DesktopError("没有元素对应窗口句柄 " + std::to_string(handle));
  return std::make_shared<SimElement>(*this, window);
}

bool SimDesktop::exists(std::int64_t handle, double timeout_s) {
  double start = clock_.monotonic();
  while (true) {
    settle();
    std::shared_ptr<Node> window = find_open(handle);
    std::string name = window ? window->name : std::to_string(handle);
    if (should_fail(Op::Exists, name)) throw injected(Op::Exists, name);
    if (window != nullptr) return true;
    double left = timeout_s - (clock_.monotonic() - start);
    if (left <= 0) return false;
    clock_.sleep(std::min(0.3, left));
  }
}

std::vector<std::shared_ptr<Win32Window>> SimDesktop::find_top_level_windows(const std::string& class_name,
                                                                             const std::string& title) {
  settle();
  if (should_fail(Op::FindTopLevelWindows, "")) throw injected(Op::FindTopLevelWindows, "");
  std::vector<std::shared_ptr<Win32Window>> found;
  for (auto& window : windows_) {
    if (window->closed || window->class_name != class_name) continue;
    if (window->hung) {
      // The text query gives up after its time-out; a window without text never matches.
      clock_.sleep(0.5);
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
  clock_.sleep(pauses.move_s);
}

void SimDesktop::move_pointer_silently(std::int64_t x, std::int64_t y) {
  pointer_x_ = x;
  pointer_y_ = y;
}

void SimDesktop::post_close(std::int64_t handle) {
  settle();
  std::shared_ptr<Node> window = find_open(handle);
  std::string name = window ? window->name : std::to_string(handle);
  if (should_fail(Op::PostClose, name)) throw injected(Op::PostClose, name);
  if (window == nullptr) throw DesktopError("窗口句柄无效：" + name);
  record("close(" + name + ")");
  if (!window->ignores_close) close(*window);
}

}  // namespace varnholt::platform::sim
