#include "varnholt/platform/thread_name.hpp"

#include <windows.h>

#include <string>

namespace varnholt::platform {

void name_current_thread(const std::string& name) noexcept {
  // SetThreadDescription exists from Windows 10 1607 on: look it up instead of linking it.
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return;
  auto set_description = reinterpret_cast<SetDescription>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
  if (set_description == nullptr) return;
  // Thread names are ASCII here, so a plain widening is exact.
  std::wstring wide(name.begin(), name.end());
  set_description(GetCurrentThread(), wide.c_str());
}

}  // namespace varnholt::platform
