#include "varnholt/platform/process.hpp"

#include "varnholt/paths.hpp"
#include "varnholt/platform/posix/spawn.hpp"

namespace varnholt::platform {

namespace {

class PosixProcesses : public ProcessStarter {
 public:
  std::int64_t start(const std::filesystem::path& executable, const std::filesystem::path& working_dir) override {
    std::string program = executable.string();
    return posix::spawn_program(program, {program}, working_dir, false);
  }
};

}  // namespace

ProcessStarter& system_processes() {
  static PosixProcesses processes;
  return processes;
}

}  // namespace varnholt::platform
