#include "varnholt/platform/windows/dpi.hpp"

#include <windows.h>

#include <mutex>

namespace varnholt::platform::windows {

namespace {

// Looked up at run time: the newer calls do not exist on every supported Windows.
template <class Function>
Function system_function(const wchar_t* module, const char* name) {
  HMODULE library = LoadLibraryW(module);
  if (library == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

void set_awareness() {
  using SetContext = BOOL(WINAPI*)(HANDLE);
  if (auto set_context = system_function<SetContext>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
    // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
    if (set_context(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)))) return;
  }
  using SetAwareness = HRESULT(WINAPI*)(int);
  if (auto set_awareness = system_function<SetAwareness>(L"shcore.dll", "SetProcessDpiAwareness")) {
    // PROCESS_PER_MONITOR_DPI_AWARE
    if (SUCCEEDED(set_awareness(2))) return;
  }
  SetProcessDPIAware();
}

}  // namespace

void ensure_dpi_awareness() {
  static std::once_flag once;
  std::call_once(once, set_awareness);
}

}  // namespace varnholt::platform::windows
