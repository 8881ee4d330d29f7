// ShellExecuteExW "open": the target's default program, as a double-click in Explorer starts it. Asked from a
// single-threaded apartment of its own, as the shell wants, whichever thread opens.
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
    std::wstring path = target.wstring();
    windows::run_in_shell_apartment([&] {
      SHELLEXECUTEINFOW request{};
      request.cbSize = sizeof(request);
      request.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
      request.lpVerb = L"open";
      request.lpFile = path.c_str();
      request.nShow = SW_SHOWNORMAL;
      if (!ShellExecuteExW(&request)) throw_os_error(windows::last_error_code(), target);
    });
  }
};

}  // namespace

Shell& system_shell() {
  static WindowsShell shell;
  return shell;
}

}  // namespace varnholt::platform
