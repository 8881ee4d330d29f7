#include "varnholt/platform/windows/win32_error.hpp"

#include <cstdio>

#include "varnholt/platform/os_error_text.hpp"
#include "varnholt/platform/win_error_text.hpp"
#include "varnholt/platform/windows/wide.hpp"

namespace varnholt::platform::windows {

namespace {

// The system's message for a Win32 code or HRESULT in the user's language (language 0: the thread's, then
// the user's, then the system's), without its line end; empty when the system has none.
std::string system_text(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                    FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length > 0 ? std::wstring(buffer, length) : L"";
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  return to_utf8(text);
}

}  // namespace

}  // namespace varnholt::platform::windows

namespace varnholt::platform {

std::string os_error_text(const std::error_code& code) {
  if (code.category() != std::system_category()) {
    return "[Errno " + std::to_string(code.value()) + "] " + code.message();
  }
  const auto win32_code = static_cast<DWORD>(code.value());
  return rules::win_error_text(win32_code, windows::system_text(win32_code));
}

}  // namespace varnholt::platform

namespace varnholt::platform::windows {

std::error_code last_error_code() { return {static_cast<int>(GetLastError()), std::system_category()}; }

DesktopError desktop_error(const std::string& what, HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof(code), "0x%08lX", static_cast<unsigned long>(result));
  std::string text = system_text(static_cast<DWORD>(result));
  return DesktopError(what + ": " + (text.empty() ? std::string() : text + " ") + "(" + code + ")");
}

DesktopError last_desktop_error(const std::string& what) {
  DWORD code = GetLastError();
  return desktop_error(what, HRESULT_FROM_WIN32(code));
}

}  // namespace varnholt::platform::windows
