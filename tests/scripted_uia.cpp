#include "scripted_uia.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "uia_stubs.hpp"
#include "varnholt/platform/windows/uia_text.hpp"

namespace varnholt::testing {

namespace {

constexpr HRESULT ELEMENT_NOT_AVAILABLE = static_cast<HRESULT>(0x80040201);  // UIA_E_ELEMENTNOTAVAILABLE
constexpr PATTERNID TEXT_PATTERN = 10014;
constexpr CONTROLTYPEID BUTTON_TYPE = 50000, EDIT_TYPE = 50004, LIST_ITEM_TYPE = 50007, TEXT_TYPE = 50020,
                        WINDOW_TYPE = 50032, PANE_TYPE = 50033;
// A window that does not answer within this long reads as a failed property, as UI Automation times out.
constexpr UINT TEXT_TIMEOUT_MS = 500;

std::wstring lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(c));
  return text;
}

std::wstring class_of(HWND window) {
  wchar_t name[256];
  int length = GetClassNameW(window, name, 256);
  return std::wstring(name, static_cast<size_t>(length > 0 ? length : 0));
}

bool is_edit(HWND window) { return lower(class_of(window)) == L"edit"; }

// WM_GETTEXT reaches edits of other processes too, where GetWindowText reads only the caption.
std::optional<std::wstring> window_text(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, TEXT_TIMEOUT_MS, &length)) {
    return std::nullopt;
  }
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                           TEXT_TIMEOUT_MS, &copied)) {
    return std::nullopt;
  }
  text.resize(copied);
  return text;
}

// Which control a window stands for: the standard controls by class, a class ending in "ListItem" as a list
// row, any other top-level window as a window, the rest as panes.
CONTROLTYPEID control_type_of(HWND window, bool root) {
  if (root) return PANE_TYPE;
  std::wstring name = lower(class_of(window));
  if (name == L"edit") return EDIT_TYPE;
  if (name == L"button") return BUTTON_TYPE;
  if (name == L"static") return TEXT_TYPE;
  if (name.size() >= 8 && name.compare(name.size() - 8, 8, L"listitem") == 0) return LIST_ITEM_TYPE;
  if (GetParent(window) == nullptr) return WINDOW_TYPE;
  return PANE_TYPE;
}

void add_visible_children(HWND parent, bool deep, std::vector<HWND>& found) {
  for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    // Hidden controls are not in the tree, nor is anything below them.
    if (!(GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE)) continue;
    found.push_back(child);
    if (deep) add_visible_children(child, true, found);
  }
}

BOOL CALLBACK add_visible_top_level(HWND window, LPARAM found) {
  if (IsWindowVisible(window)) reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
  return TRUE;
}

}  // namespace

UINT focus_message() {
  static const UINT message = RegisterWindowMessageW(L"VarnholtScriptedUiaFocus");
  return message;
}

HRESULT unexpected_uia_call(const char* method) {
  ADD_FAILURE() << "the scripted UI Automation server does not serve " << method;
  return E_NOTIMPL;
}

struct Tracked {
  virtual ~Tracked() = default;
  const char* kind = "";
  std::atomic<long> references{1};
};

struct ScriptedUia::State {
  struct Script {
    std::string method;
    UiaAnswer answer;
    int times;
    HWND window;
  };

  mutable std::mutex mutex;
  std::vector<std::unique_ptr<Tracked>> objects;
  std::vector<Script> scripts;
  std::set<const void*> conditions;
  // The class object is COM's to hold while it is registered.
  bool registered = false;

  void track(Tracked* object) {
    std::lock_guard lock(mutex);
    objects.emplace_back(object);
  }

  // The scripted answer for this call, if one is due.
  std::optional<UiaAnswer> take(const std::string& method, HWND window) {
    std::lock_guard lock(mutex);
    std::optional<UiaAnswer> answer;
    for (auto script = scripts.begin(); script != scripts.end(); ++script) {
      if (script->method != method || (script->window != nullptr && script->window != window)) continue;
      answer = script->answer;
      if (--script->times == 0) scripts.erase(script);
      break;
    }
    return answer;
  }
};

namespace {

using State = ScriptedUia::State;

HRESULT answer_code(UiaAnswer answer) {
  switch (answer) {
    case UiaAnswer::NullSuccess:
      return S_OK;
    case UiaAnswer::ElementNotAvailable:
      return ELEMENT_NOT_AVAILABLE;
    case UiaAnswer::Fail:
      break;
  }
  return E_FAIL;
}

// An object of the server: one interface, IUnknown, and a reference count that the server checks.
template <class Interface>
class Counted : public Interface, public Tracked {
 public:
  Counted(State& state, const char* name, const IID& iid) : _state(state), _iid(iid) {
    kind = name;
    state.track(this);
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!usable("QueryInterface")) return E_UNEXPECTED;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, _iid)) {
      *out = static_cast<Interface*>(this);
      ++references;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return usable("AddRef") ? static_cast<ULONG>(++references) : 0; }
  ULONG STDMETHODCALLTYPE Release() override { return usable("Release") ? static_cast<ULONG>(--references) : 0; }

  // Hands the caller's reference out through `out`.
  template <class Out>
  HRESULT hand_out(Out** out) {
    *out = this;
    return S_OK;
  }

 protected:
  // False, after failing the test, for a call to an object that has been released for good.
  bool usable(const char* method) {
    if (references.load() > 0) return true;
    ADD_FAILURE() << kind << "::" << method << " was called after the object's final release";
    return false;
  }

  // Whether the call answers from the script; `result` then holds what it returns.
  template <class Out>
  bool scripted(const char* method, HWND window, Out* out, HRESULT& result) {
    if (!usable(method)) {
      result = E_UNEXPECTED;
      return true;
    }
    std::optional<UiaAnswer> answer = _state.take(method, window);
    if (!answer) return false;
    if (out != nullptr) *out = Out{};
    result = answer_code(*answer);
    return true;
  }

  State& _state;
  IID _iid;
};

// FindAll knows the condition it was given by the server's own list of them.
class TrueCondition : public Counted<IUIAutomationConditionStub> {
 public:
  explicit TrueCondition(State& state) : Counted(state, "Condition", IID_IUIAutomationCondition) {
    std::lock_guard lock(state.mutex);
    state.conditions.insert(static_cast<IUIAutomationCondition*>(this));
  }
};

class TextRange : public Counted<IUIAutomationTextRange> {
 public:
  TextRange(State& state, HWND window) : Counted(state, "TextRange", GUID_NULL), _window(window) {}

  HRESULT STDMETHODCALLTYPE GetText(int max_length, BSTR* text) override {
    HRESULT result;
    if (scripted("GetText", _window, text, result)) return result;
    if (!IsWindow(_window)) return ELEMENT_NOT_AVAILABLE;
    std::optional<std::wstring> value = window_text(_window);
    if (!value) return E_FAIL;
    if (max_length >= 0 && static_cast<size_t>(max_length) < value->size()) value->resize(max_length);
    *text = SysAllocStringLen(value->data(), static_cast<UINT>(value->size()));
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Clone(IUIAutomationTextRange**) override { return unexpected_uia_call("TextRange::Clone"); }
  HRESULT STDMETHODCALLTYPE Compare(IUIAutomationTextRange*, BOOL*) override {
    return unexpected_uia_call("TextRange::Compare");
  }
  HRESULT STDMETHODCALLTYPE CompareEndpoints(int, IUIAutomationTextRange*, int, int*) override {
    return unexpected_uia_call("TextRange::CompareEndpoints");
  }
  HRESULT STDMETHODCALLTYPE ExpandToEnclosingUnit(int) override {
    return unexpected_uia_call("TextRange::ExpandToEnclosingUnit");
  }
  HRESULT STDMETHODCALLTYPE FindAttribute(TEXTATTRIBUTEID, VARIANT, BOOL, IUIAutomationTextRange**) override {
    return unexpected_uia_call("TextRange::FindAttribute");
  }
  HRESULT STDMETHODCALLTYPE FindText(BSTR, BOOL, BOOL, IUIAutomationTextRange**) override {
    return unexpected_uia_call("TextRange::FindText");
  }
  HRESULT STDMETHODCALLTYPE GetAttributeValue(TEXTATTRIBUTEID, VARIANT*) override {
    return unexpected_uia_call("TextRange::GetAttributeValue");
  }
  HRESULT STDMETHODCALLTYPE GetBoundingRectangles(SAFEARRAY**) override {
    return unexpected_uia_call("TextRange::GetBoundingRectangles");
  }
  HRESULT STDMETHODCALLTYPE GetEnclosingElement(IUIAutomationElement**) override {
    return unexpected_uia_call("TextRange::GetEnclosingElement");
  }

 private:
  HWND _window;
};

class TextPattern : public Counted<IUIAutomationTextPattern> {
 public:
  TextPattern(State& state, HWND window) : Counted(state, "TextPattern", UIA_TEXT_PATTERN_IID), _window(window) {}

  HRESULT STDMETHODCALLTYPE get_DocumentRange(IUIAutomationTextRange** range) override {
    HRESULT result;
    if (scripted("get_DocumentRange", _window, range, result)) return result;
    if (!IsWindow(_window)) return ELEMENT_NOT_AVAILABLE;
    return (new TextRange(_state, _window))->hand_out(range);
  }

  HRESULT STDMETHODCALLTYPE RangeFromPoint(POINT, IUIAutomationTextRange**) override {
    return unexpected_uia_call("TextPattern::RangeFromPoint");
  }
  HRESULT STDMETHODCALLTYPE RangeFromChild(IUIAutomationElement*, IUIAutomationTextRange**) override {
    return unexpected_uia_call("TextPattern::RangeFromChild");
  }
  HRESULT STDMETHODCALLTYPE GetSelection(IUIAutomationTextRangeArray**) override {
    return unexpected_uia_call("TextPattern::GetSelection");
  }
  HRESULT STDMETHODCALLTYPE GetVisibleRanges(IUIAutomationTextRangeArray**) override {
    return unexpected_uia_call("TextPattern::GetVisibleRanges");
  }

 private:
  HWND _window;
};

class FakeElement;

class ElementArray : public Counted<IUIAutomationElementArrayStub> {
 public:
  ElementArray(State& state, std::vector<IUIAutomationElement*> elements)
      : Counted(state, "ElementArray", IID_IUIAutomationElementArray), _elements(std::move(elements)) {}

  HRESULT STDMETHODCALLTYPE get_Length(int* length) override {
    HRESULT result;
    if (scripted("get_Length", nullptr, length, result)) return result;
    *length = static_cast<int>(_elements.size());
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetElement(int index, IUIAutomationElement** element) override {
    HRESULT result;
    if (scripted("GetElement", nullptr, element, result)) return result;
    if (index < 0 || static_cast<size_t>(index) >= _elements.size()) return E_INVALIDARG;
    *element = _elements[index];
    (*element)->AddRef();
    return S_OK;
  }

  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = Counted::Release();
    if (left == 0 && references.load() == 0) {
      for (IUIAutomationElement* element : _elements) element->Release();
      _elements.clear();
    }
    return left;
  }

 private:
  std::vector<IUIAutomationElement*> _elements;
};

class FakeElement : public Counted<IUIAutomationElementStub> {
 public:
  FakeElement(State& state, HWND window, bool root)
      : Counted(state, "Element", IID_IUIAutomationElement), _window(window), _root(root) {}

  HRESULT STDMETHODCALLTYPE FindAll(TreeScope scope, IUIAutomationCondition* condition,
                                    IUIAutomationElementArray** found) override {
    HRESULT result;
    if (scripted("FindAll", _window, found, result)) return result;
    {
      std::lock_guard lock(_state.mutex);
      if (!_state.conditions.contains(condition)) return unexpected_uia_call("FindAll with a foreign condition");
    }
    if (scope != TreeScope_Children && scope != TreeScope_Descendants) return unexpected_uia_call("FindAll's scope");
    if (!IsWindow(_window)) return ELEMENT_NOT_AVAILABLE;
    std::vector<HWND> windows;
    if (_root) {
      if (scope != TreeScope_Children) return unexpected_uia_call("FindAll of the root's descendants");
      EnumWindows(add_visible_top_level, reinterpret_cast<LPARAM>(&windows));
    } else {
      add_visible_children(_window, scope == TreeScope_Descendants, windows);
    }
    std::vector<IUIAutomationElement*> elements;
    for (HWND window : windows) elements.push_back(new FakeElement(_state, window, false));
    return (new ElementArray(_state, std::move(elements)))->hand_out(found);
  }

  HRESULT STDMETHODCALLTYPE get_CurrentControlType(CONTROLTYPEID* type) override {
    HRESULT result;
    if (scripted("get_CurrentControlType", _window, type, result)) return result;
    if (!IsWindow(_window)) return ELEMENT_NOT_AVAILABLE;
    *type = control_type_of(_window, _root);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE get_CurrentNativeWindowHandle(UIA_HWND* handle) override {
    HRESULT result;
    if (scripted("get_CurrentNativeWindowHandle", _window, handle, result)) return result;
    if (!IsWindow(_window)) return ELEMENT_NOT_AVAILABLE;
    *handle = _window;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE get_CurrentName(BSTR* name) override {
    HRESULT result;
    if (scripted("get_CurrentName", _window, name, result)) return result;
    if (!IsWindow(_window)) return ELEMENT_NOT_AVAILABLE;
    // An edit's name is its label, which these windows do not have; its text comes through the Text pattern.
    std::optional<std::wstring> text = is_edit(_window) ? std::wstring() : window_text(_window);
    if (!text) return E_FAIL;
    *name = SysAllocStringLen(text->data(), static_cast<UINT>(text->size()));
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE get_CurrentClassName(BSTR* name) override {
    HRESULT result;
    if (scripted("get_CurrentClassName", _window, name, result)) return result;
    if (!IsWindow(_window)) return ELEMENT_NOT_AVAILABLE;
    std::wstring text = _root ? std::wstring(L"#32769") : class_of(_window);
    *name = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE get_CurrentProcessId(int* pid) override {
    HRESULT result;
    if (scripted("get_CurrentProcessId", _window, pid, result)) return result;
    if (!IsWindow(_window)) return ELEMENT_NOT_AVAILABLE;
    DWORD owner = 0;
    GetWindowThreadProcessId(_window, &owner);
    *pid = static_cast<int>(owner);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE get_CurrentBoundingRectangle(RECT* rect) override {
    HRESULT result;
    if (scripted("get_CurrentBoundingRectangle", _window, rect, result)) return result;
    if (!IsWindow(_window) || !GetWindowRect(_window, rect)) return ELEMENT_NOT_AVAILABLE;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE get_CurrentIsOffscreen(BOOL* hidden) override {
    HRESULT result;
    if (scripted("get_CurrentIsOffscreen", _window, hidden, result)) return result;
    if (!IsWindow(_window)) return ELEMENT_NOT_AVAILABLE;
    *hidden = !_root && (!IsWindowVisible(_window) || IsIconic(GetAncestor(_window, GA_ROOT)));
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE get_CurrentIsEnabled(BOOL* enabled) override {
    HRESULT result;
    if (scripted("get_CurrentIsEnabled", _window, enabled, result)) return result;
    if (!IsWindow(_window)) return ELEMENT_NOT_AVAILABLE;
    *enabled = IsWindowEnabled(_window);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetFocus() override {
    HRESULT result;
    if (scripted<int>("SetFocus", _window, nullptr, result)) return result;
    if (!IsWindow(_window)) return ELEMENT_NOT_AVAILABLE;
    // As UI Automation does inside the window's process, the focus moves on the window's own thread: the
    // stand-in windows take it on this message. Joining thread inputs instead leaves the keyboard state
    // of the window's thread out of step with the keys that follow (seen on Wine).
    HWND top = GetAncestor(_window, GA_ROOT);
    SetForegroundWindow(top);
    if (top != _window) {
      DWORD_PTR ignored = 0;
      SendMessageTimeoutW(_window, focus_message(), 0, 0, SMTO_ABORTIFHUNG, TEXT_TIMEOUT_MS, &ignored);
    }
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetCurrentPatternAs(PATTERNID pattern, REFIID iid, void** found) override {
    HRESULT result;
    if (scripted("GetCurrentPatternAs", _window, found, result)) return result;
    if (pattern != TEXT_PATTERN || !IsEqualIID(iid, UIA_TEXT_PATTERN_IID)) {
      return unexpected_uia_call("GetCurrentPatternAs of a pattern other than Text");
    }
    if (!IsWindow(_window)) return ELEMENT_NOT_AVAILABLE;
    // Only edits offer the pattern; asking others succeeds with no pattern, as UI Automation answers.
    *found = nullptr;
    if (!_root && is_edit(_window)) *found = static_cast<IUIAutomationTextPattern*>(new TextPattern(_state, _window));
    return S_OK;
  }

 private:
  HWND _window;
  bool _root;
};

class FakeAutomation : public Counted<IUIAutomationStub> {
 public:
  explicit FakeAutomation(State& state) : Counted(state, "Automation", IID_IUIAutomation) {}

  HRESULT STDMETHODCALLTYPE GetRootElement(IUIAutomationElement** root) override {
    HRESULT result;
    if (scripted("GetRootElement", nullptr, root, result)) return result;
    return (new FakeElement(_state, GetDesktopWindow(), true))->hand_out(root);
  }

  HRESULT STDMETHODCALLTYPE ElementFromHandle(UIA_HWND window, IUIAutomationElement** element) override {
    HWND handle = static_cast<HWND>(window);
    HRESULT result;
    if (scripted("ElementFromHandle", handle, element, result)) return result;
    if (!IsWindow(handle)) return ELEMENT_NOT_AVAILABLE;
    return (new FakeElement(_state, handle, handle == GetDesktopWindow()))->hand_out(element);
  }

  HRESULT STDMETHODCALLTYPE CreateTrueCondition(IUIAutomationCondition** condition) override {
    HRESULT result;
    if (scripted("CreateTrueCondition", nullptr, condition, result)) return result;
    return (new TrueCondition(_state))->hand_out(condition);
  }
};

class Factory : public Counted<IClassFactory> {
 public:
  explicit Factory(State& state) : Counted(state, "ClassFactory", IID_IClassFactory) {}

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** made) override {
    *made = nullptr;
    if (!usable("CreateInstance")) return E_UNEXPECTED;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    auto* automation = new FakeAutomation(_state);
    HRESULT result = automation->QueryInterface(iid, made);
    automation->Release();
    return result;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

}  // namespace

ScriptedUia::ScriptedUia() : _state(std::make_shared<State>()) {
  auto* factory = new Factory(*_state);
  HANDLE registered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HRESULT outcome = E_FAIL;
  std::thread apartment([&outcome, factory, registered, stop] {
    // The registration is seen by the multithreaded apartment, which this thread keeps alive until the end.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    DWORD cookie = 0;
    outcome = CoRegisterClassObject(CLSID_CUIAutomation, static_cast<IClassFactory*>(factory), CLSCTX_INPROC_SERVER,
                                    REGCLS_MULTIPLEUSE, &cookie);
    SetEvent(registered);
    WaitForSingleObject(stop, INFINITE);
    if (SUCCEEDED(outcome)) CoRevokeClassObject(cookie);
    factory->Release();
    CoUninitialize();
  });
  WaitForSingleObject(registered, INFINITE);
  _state->registered = SUCCEEDED(outcome);
  if (FAILED(outcome)) ADD_FAILURE() << "CoRegisterClassObject of the scripted UI Automation failed: " << outcome;
  _stop = stop;
  _apartment = std::move(apartment);
  CloseHandle(registered);
}

ScriptedUia::~ScriptedUia() {
  SetEvent(_stop);
  _apartment.join();
  CloseHandle(_stop);
  _state->registered = false;
  std::string left = unreleased();
  if (!left.empty()) {
    ADD_FAILURE() << "UI Automation objects still referenced at the end: " << left;
    // Whoever holds them may still call them: they stay.
    new std::shared_ptr<State>(_state);
  }
}

void ScriptedUia::answer_next(const std::string& method, UiaAnswer answer, int times, HWND window) {
  std::lock_guard lock(_state->mutex);
  _state->scripts.push_back({method, answer, times, window});
}

std::string ScriptedUia::unreleased() const {
  std::lock_guard lock(_state->mutex);
  std::string left;
  for (const auto& object : _state->objects) {
    long references = object->references.load();
    if (references == 0 || (_state->registered && std::string(object->kind) == "ClassFactory")) continue;
    if (!left.empty()) left += ' ';
    left += std::string(object->kind) + "(" + std::to_string(references) + ")";
  }
  return left;
}

}  // namespace varnholt::testing
