// CreateProcessW with the executable's quoted path as the whole command line and its folder (as the caller
// gives it) as the working folder; the new process inherits nothing but the standard streams.
#include "varnholt/platform/process.hpp"

#include <windows.h>

#include "varnholt/errors.hpp"
#include "varnholt/platform/desktop_rules.hpp"
#include "varnholt/platform/windows/wide.hpp"
#include "varnholt/platform/windows/win32_error.hpp"

namespace varnholt::platform {

namespace {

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
      throw_os_error(windows::last_error_code(), executable);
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
