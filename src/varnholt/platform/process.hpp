// Starting another program as a separate process (QQ.exe, the QQ installer). Used by QQAutomation::launch
// and the window's installer start; the entry point wires system_processes(), tests a recording fake.
#pragma once

#include <cstdint>
#include <filesystem>

namespace varnholt::platform {

class ProcessStarter {
 public:
  virtual ~ProcessStarter() = default;
  // Starts `executable` with its path as the whole command line, `working_dir` as its working folder and the
  // caller's standard streams; returns the process id as soon as the process exists, without waiting for it.
  // Throws the system's OSError kinds when the process cannot be created.
  virtual std::int64_t start(const std::filesystem::path& executable, const std::filesystem::path& working_dir) = 0;
};

// The operating system's process start. Thread-safe.
ProcessStarter& system_processes();

}  // namespace varnholt::platform
