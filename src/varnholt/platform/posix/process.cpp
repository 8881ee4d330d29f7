#include "varnholt/platform/process.hpp"

#include <spawn.h>
#include <sys/types.h>

#include <string>
#include <system_error>

#include "varnholt/errors.hpp"

extern char** environ;

namespace varnholt::platform {

namespace {

class PosixProcesses : public ProcessStarter {
 public:
  std::int64_t start(const std::filesystem::path& executable, const std::filesystem::path& working_dir) override {
    posix_spawn_file_actions_t actions;
    if (int code = posix_spawn_file_actions_init(&actions); code != 0) {
      throw_os_error(std::error_code(code, std::generic_category()), executable);
    }
    // glibc reports a failed chdir or exec in the child as the spawn's own error, so nothing can start in the
    // wrong folder unnoticed.
    int code = posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());
    pid_t pid = 0;
    if (code == 0) {
      std::string program = executable.string();
      char* argv[] = {program.data(), nullptr};
      code = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (code != 0) throw_os_error(std::error_code(code, std::generic_category()), executable);
    return pid;
  }
};

}  // namespace

ProcessStarter& system_processes() {
  static PosixProcesses processes;
  return processes;
}

}  // namespace varnholt::platform
