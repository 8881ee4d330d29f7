// A process starter that starts nothing and remembers what it was asked to start. Test support only.
#pragma once

#include <stdexcept>
#include <string>

#include "varnholt/paths.hpp"
#include "varnholt/platform/process.hpp"

namespace varnholt::platform::sim {

class SimProcesses : public ProcessStarter {
 public:
  std::int64_t start(const std::filesystem::path& executable, const std::filesystem::path& working_dir) override {
    if (fail_next) {
      fail_next = false;
      throw std::runtime_error("模拟故障：无法创建进程");
    }
    log += (log.empty() ? "" : " ") + ("start(" + path_to_utf8(executable) + "," + path_to_utf8(working_dir) + ")");
    return next_pid++;
  }

  std::string log;
  bool fail_next = false;
  std::int64_t next_pid = 9000;
};

}  // namespace varnholt::platform::sim
