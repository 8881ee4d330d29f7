// CreateProcessW with the executable's quoted path as the whole command line and its folder (as the caller
// gives it) as the working folder; the new process inherits nothing but the standard streams. A program that
// needs elevation (the QQ installer) is started through ShellExecuteExW instead, which asks for consent.
#include "varnholt/platform/process.hpp"

#include <windows.h>
#include <shellapi.h>

#include "varnholt/errors.hpp"
#include "varnholt/platform/desktop_rules.hpp"
#include "varnholt/platform/process_start_rules.hpp"
#include "varnholt/platform/windows/com.hpp"
#include "varnholt/platform/windows/wide.hpp"
#include "varnholt/platform/windows/win32_error.hpp"

namespace varnholt::platform {

namespace {

// The consent prompt belongs to the shell; the process id comes from the handle it hands back (none when
// the shell passed the start to a process that was already running).
std::int64_t start_through_shell(const rules::ShellStart& start, const std::filesystem::path& executable) {
  std::wstring file = windows::to_wide(start.file);
  std::wstring folder = windows::to_wide(start.folder);
  std::int64_t pid = 0;
  windows::run_in_shell_apartment([&] {
    SHELLEXECUTEINFOW request{};
    request.cbSize = sizeof(request);
    request.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    request.lpFile = file.c_str();
    request.lpDirectory = folder.empty() ? nullptr : folder.c_str();
    request.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&request)) throw_os_error(windows::last_error_code(), executable);
    if (request.hProcess != nullptr) {
      pid = static_cast<std::int64_t>(GetProcessId(request.hProcess));
      CloseHandle(request.hProcess);
    }
  });
  return pid;
}

class WindowsProcesses : public ProcessStarter {
 public:
  std::int64_t start(const std::filesystem::path& executable, const std::filesystem::path& working_dir) override {
    std::wstring command_line = windows::to_wide(rules::program_command_line(windows::to_utf8(executable.wstring())));
    std::wstring program = executable.wstring();
    std::wstring folder = working_dir.wstring();
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                        nullptr, folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
      std::error_code error = windows::last_error_code();
      std::optional<rules::ShellStart> shell = rules::shell_start_after(
          static_cast<std::uint32_t>(error.value()), windows::to_utf8(program), windows::to_utf8(folder));
      if (!shell) throw_os_error(error, executable);
      return start_through_shell(*shell, executable);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<std::int64_t>(process.dwProcessId);
  }
};

}  // namespace

ProcessStarter& system_processes() {
  static WindowsProcesses processes;
  return processes;
}

}  // namespace varnholt::platform
