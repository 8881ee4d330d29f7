// ShellExecuteW "open": the target's default program, as a double-click in Explorer starts it.
#include "varnholt/platform/shell.hpp"

#include <windows.h>
#include <shellapi.h>

#include "varnholt/errors.hpp"
#include "varnholt/platform/windows/com.hpp"
#include "varnholt/platform/windows/win32_error.hpp"

namespace varnholt::platform {

namespace {

class WindowsShell : public Shell {
 public:
  void open(const std::filesystem::path& target) override {
    std::error_code error;
    if (!std::filesystem::exists(target, error)) {
      throw_os_error(error ? error : std::make_error_code(std::errc::no_such_file_or_directory), target);
    }
    // Shell extensions may use COM on the calling thread.
    windows::ComApartment::ensure();
    std::wstring path = target.wstring();
    SHELLEXECUTEINFOW request{};
    request.cbSize = sizeof(request);
    request.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    request.lpVerb = L"open";
    request.lpFile = path.c_str();
    request.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&request)) throw_os_error(windows::last_error_code(), target);
  }
};

}  // namespace

Shell& system_shell() {
  static WindowsShell shell;
  return shell;
}

}  // namespace varnholt::platform
