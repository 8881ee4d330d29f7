// Linux desktops open files and folders through xdg-open; it is started directly, never through /bin/sh, so
// a path is one argument whatever characters it holds.
#include "varnholt/platform/shell.hpp"

#include <sys/wait.h>

#include <thread>

#include "varnholt/errors.hpp"
#include "varnholt/paths.hpp"
#include "varnholt/platform/posix/spawn.hpp"

namespace varnholt::platform {

namespace {

class PosixShell : public Shell {
 public:
  void open(const std::filesystem::path& target) override {
    std::error_code error;
    if (!std::filesystem::exists(target, error)) {
      throw_os_error(error ? error : std::make_error_code(std::errc::no_such_file_or_directory), target);
    }
    long pid = posix::spawn_program("xdg-open", {"xdg-open", path_to_utf8(target)}, std::nullopt, true);
    // Nobody waits for the opener, but its exit status must be collected or it stays a zombie.
    std::thread([pid] { waitpid(static_cast<pid_t>(pid), nullptr, 0); }).detach();
  }
};

}  // namespace

Shell& system_shell() {
  static PosixShell shell;
  return shell;
}

}  // namespace varnholt::platform
