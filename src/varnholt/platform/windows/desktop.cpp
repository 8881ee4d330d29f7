// The UI Automation side of the Windows desktop. Each desktop owns one automation client in the
// multithreaded apartment; an element answers only on the thread that obtained it. Which text, which
// windows and which kinds are decided in desktop_rules; this file only reads the raw properties.
#include <windows.h>
// UI Automation's interfaces, generated from its IDL at build time; the GUIDs are defined in this file alone.
#include <initguid.h>
#include <uiautomationclient.h>

#include "varnholt/platform/windows/uia_text.hpp"

#include <mutex>
#include <thread>

#include "varnholt/platform/desktop_rules.hpp"
#include "varnholt/platform/windows/com.hpp"
#include "varnholt/platform/windows/dpi.hpp"
#include "varnholt/platform/windows/input.hpp"
#include "varnholt/platform/windows/screen_copy.hpp"
#include "varnholt/platform/windows/top_level_windows.hpp"
#include "varnholt/platform/windows/wide.hpp"
#include "varnholt/platform/windows/windows_desktop.hpp"

namespace varnholt::platform {

namespace windows {

namespace {

constexpr double CLICK_PAUSE_S = 0.1;
constexpr double MOVE_PAUSE_S = 0.1;
constexpr double KEY_PAUSE_S = 0.01;
constexpr double EXISTS_INTERVAL_S = 0.3;
constexpr int TEXT_PATTERN_ID = 10014;  // UIA_TextPatternId

HWND to_hwnd(std::int64_t handle) { return reinterpret_cast<HWND>(static_cast<INT_PTR>(handle)); }

// A refusal from an element that has gone away; other refusals leave the element usable.
constexpr HRESULT ELEMENT_NOT_AVAILABLE = static_cast<HRESULT>(0x80040201);  // UIA_E_ELEMENTNOTAVAILABLE

// The automation client and its true condition, made together; the calling thread has joined COM.
struct Automation {
  ComRef<IUIAutomation> client;
  ComRef<IUIAutomationCondition> all;
};

Automation create_automation() {
  ensure_dpi_awareness();
  Automation made;
  check(CoCreateInstance(CLSID_CUIAutomation, nullptr, CLSCTX_INPROC_SERVER, IID_IUIAutomation,
                         reinterpret_cast<void**>(made.client.put())),
        "UI Automation is not available on this system (CoCreateInstance of CUIAutomation)");
  check(made.client->CreateTrueCondition(made.all.put()), "UI Automation: CreateTrueCondition");
  return made;
}

class UiaElement : public Element {
 public:
  UiaElement(ComRef<IUIAutomationElement> element, ComRef<IUIAutomationCondition> all, Clock& clock)
      : _element(std::move(element)), _all(std::move(all)), _clock(clock), _thread(std::this_thread::get_id()) {
    CONTROLTYPEID type = 0;
    if (SUCCEEDED(_element->get_CurrentControlType(&type))) _kind = rules::control_kind_for(type);
    UIA_HWND window = nullptr;
    if (SUCCEEDED(_element->get_CurrentNativeWindowHandle(&window))) {
      _handle = static_cast<std::int64_t>(reinterpret_cast<INT_PTR>(window));
    }
  }

  ControlKind control_kind() override { return _kind; }

  std::string text() override {
    if (!on_own_thread()) return "";
    std::string class_name = read_class_name();
    std::optional<std::string> document;
    if (rules::reads_text_pattern(class_name)) document = document_text();
    Bstr name;
    std::string name_text;
    if (SUCCEEDED(_element->get_CurrentName(name.put()))) name_text = to_utf8(name.wide());
    return rules::element_text(class_name, document, name_text);
  }

  std::string class_name() override { return on_own_thread() ? read_class_name() : ""; }

  std::int64_t process_id() override {
    require_own_thread();
    int pid = 0;
    check(_element->get_CurrentProcessId(&pid), "UI Automation: ProcessId");
    return pid;
  }

  std::int64_t handle() override { return _handle; }

  Rect rectangle() override {
    require_own_thread();
    RECT rect{};
    check(_element->get_CurrentBoundingRectangle(&rect), "UI Automation: BoundingRectangle");
    return {rect.left, rect.top, rect.right, rect.bottom};
  }

  std::vector<std::shared_ptr<Element>> descendants() override {
    std::vector<std::shared_ptr<Element>> found;
    if (!on_own_thread()) return found;
    ComRef<IUIAutomationElementArray> array;
    if (FAILED(_element->FindAll(TreeScope_Descendants, _all.get(), array.put())) || !array) return found;
    return elements_of(*array.get(), _all, _clock);
  }

  void set_focus() override {
    process_id();  // an element that has gone throws here
    if (_handle != 0 && IsIconic(to_hwnd(_handle))) {
      // SW_RESTORE returns a window to maximised when it was maximised before it was minimised.
      ShowWindow(to_hwnd(_handle), SW_RESTORE);
    }
    _element->SetFocus();  // a refusal is no failure
  }

  void click() override { click_times(1); }
  void double_click() override { click_times(2); }

  void type_select_all_delete() override {
    prepare_typing();
    send_select_all_delete(_clock, KEY_PAUSE_S);
  }

  void type_text(const std::string& text) override {
    prepare_typing();
    send_unicode_text(text, _clock, KEY_PAUSE_S);
  }

  std::optional<RgbImage> capture() override {
    Rect rect = rectangle();
    if (rect.width() <= 0 || rect.height() <= 0) return std::nullopt;
    return copy_screen(rect);
  }

  static std::vector<std::shared_ptr<Element>> elements_of(IUIAutomationElementArray& array,
                                                           const ComRef<IUIAutomationCondition>& all, Clock& clock) {
    std::vector<std::shared_ptr<Element>> found;
    int count = 0;
    if (FAILED(array.get_Length(&count))) return found;
    for (int i = 0; i < count; ++i) {
      ComRef<IUIAutomationElement> element;
      if (SUCCEEDED(array.GetElement(i, element.put())) && element) {
        found.push_back(std::make_shared<UiaElement>(std::move(element), all, clock));
      }
    }
    return found;
  }

  bool offscreen() {
    BOOL hidden = TRUE;
    return FAILED(_element->get_CurrentIsOffscreen(&hidden)) || hidden;
  }

 private:
  bool on_own_thread() const { return std::this_thread::get_id() == _thread; }
  void require_own_thread() const {
    if (!on_own_thread()) throw DesktopError("a UI Automation element was used on a thread other than its own");
  }

  std::string read_class_name() {
    Bstr name;
    if (FAILED(_element->get_CurrentClassName(name.put()))) return "";
    return to_utf8(name.wide());
  }

  std::optional<std::string> document_text() {
    ComRef<IUIAutomationTextPattern> pattern;
    if (FAILED(_element->GetCurrentPatternAs(TEXT_PATTERN_ID, UIA_TEXT_PATTERN_IID,
                                             reinterpret_cast<void**>(pattern.put()))) ||
        !pattern) {
      return std::nullopt;
    }
    ComRef<IUIAutomationTextRange> range;
    if (FAILED(pattern->get_DocumentRange(range.put())) || !range) return std::nullopt;
    Bstr text;
    if (FAILED(range->GetText(-1, text.put()))) return std::nullopt;
    return to_utf8(text.wide());
  }

  void click_times(int count) {
    auto [x, y] = rules::click_point(rectangle());
    wait_for_idle_pointer(_clock);
    send_left_clicks(x, y, count);
    _clock.sleep(CLICK_PAUSE_S);
  }

  void prepare_typing() {
    require_own_thread();
    BOOL enabled = FALSE;
    check(_element->get_CurrentIsEnabled(&enabled), "UI Automation: IsEnabled");
    if (offscreen()) throw DesktopError("cannot type into an element that is not visible");
    if (!enabled) throw DesktopError("cannot type into an element that is disabled");
    // The click before typing has placed the caret already, so a refused focus only matters for an element
    // that has gone.
    HRESULT focused = _element->SetFocus();
    if (focused == ELEMENT_NOT_AVAILABLE) check(focused, "UI Automation: SetFocus before typing");
  }

  ComRef<IUIAutomationElement> _element;
  ComRef<IUIAutomationCondition> _all;
  Clock& _clock;
  std::thread::id _thread;
  ControlKind _kind = ControlKind::Other;
  std::int64_t _handle = 0;
};

class WindowsDesktop : public Desktop {
 public:
  explicit WindowsDesktop(Clock& clock) : _clock(clock) {}

  std::vector<std::shared_ptr<Element>> top_level_windows() override {
    std::vector<std::shared_ptr<Element>> visible;
    try {
      Automation uia = automation();
      ComRef<IUIAutomationElement> root;
      ComRef<IUIAutomationElementArray> children;
      if (FAILED(uia.client->GetRootElement(root.put())) || !root ||
          FAILED(root->FindAll(TreeScope_Children, uia.all.get(), children.put())) || !children) {
        return visible;
      }
      for (auto& element : UiaElement::elements_of(*children.get(), uia.all, _clock)) {
        if (!static_cast<UiaElement&>(*element).offscreen()) visible.push_back(element);
      }
    } catch (const DesktopError&) {
      // A failed enumeration lists nothing.
    }
    return visible;
  }

  std::shared_ptr<Element> element_from_handle(std::int64_t handle) override {
    Automation uia = automation();
    if (handle == 0 || !IsWindow(to_hwnd(handle))) throw DesktopError("no window has handle " + std::to_string(handle));
    ComRef<IUIAutomationElement> element;
    check(uia.client->ElementFromHandle(to_hwnd(handle), element.put()), "UI Automation: ElementFromHandle");
    if (!element) throw DesktopError("no element answers to handle " + std::to_string(handle));
    return std::make_shared<UiaElement>(std::move(element), uia.all, _clock);
  }

  bool exists(std::int64_t handle, double timeout_s) override {
    Automation uia = automation();
    double deadline = _clock.monotonic() + timeout_s;
    while (true) {
      if (handle != 0 && IsWindow(to_hwnd(handle))) {
        ComRef<IUIAutomationElement> element;
        HRESULT result = uia.client->ElementFromHandle(to_hwnd(handle), element.put());
        if (SUCCEEDED(result) && element) return true;
        // No element yet, no valid element, or a window that closed during the lookup: all mean missing for
        // now. Any other failure is one.
        bool missing = SUCCEEDED(result) || result == ELEMENT_NOT_AVAILABLE || !IsWindow(to_hwnd(handle));
        if (!missing) check(result, "UI Automation: ElementFromHandle");
      }
      double left = deadline - _clock.monotonic();
      if (left <= 0) return false;
      _clock.sleep(std::min(EXISTS_INTERVAL_S, left));
    }
  }

  std::vector<std::shared_ptr<Win32Window>> find_top_level_windows(const std::string& class_name,
                                                                   const std::string& title) override {
    return find_windows(class_name, title);
  }

  void move_pointer(std::int64_t x, std::int64_t y) override {
    send_pointer_move(x, y);
    _clock.sleep(MOVE_PAUSE_S);
  }

  void post_close(std::int64_t handle) override { post_close_message(handle); }

 private:
  // Made at the first use, on whichever thread comes first; a failed creation is not kept, so the next use
  // tries again. The calling thread joins COM either way, as every thread that touches the client must.
  Automation automation() {
    ComApartment::ensure();
    std::lock_guard lock(_mutex);
    if (!_automation.client) _automation = create_automation();
    return _automation;
  }

  Clock& _clock;
  std::mutex _mutex;
  Automation _automation;
};

}  // namespace

std::unique_ptr<Desktop> make_windows_desktop(Clock& clock) { return std::make_unique<WindowsDesktop>(clock); }

std::string ui_automation_problem() {
  try {
    ComApartment::ensure();
    create_automation();
    return "";
  } catch (const DesktopError& error) {
    return error.what();
  }
}

}  // namespace windows

Desktop& default_desktop() {
  static auto desktop = windows::make_windows_desktop(real_clock());
  return *desktop;
}

}  // namespace varnholt::platform
