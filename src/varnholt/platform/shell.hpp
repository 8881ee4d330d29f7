// The shell's default action on a folder or a file, as on a double-click (open the batch folder, open the
// workbook). Used by the main window; the entry point wires system_shell(), tests a recording fake.
#pragma once

#include <filesystem>

namespace varnholt::platform {

class Shell {
 public:
  virtual ~Shell() = default;
  // Asks the desktop to open `target` with its default program and returns without waiting for it. Throws the
  // system's OSError kinds when the request cannot be made (no such file, no program to open it with).
  virtual void open(const std::filesystem::path& target) = 0;
};

// The platform's shell: ShellExecute on Windows, the desktop's opener (xdg-open, started without a shell)
// elsewhere. Thread-safe.
Shell& system_shell();

}  // namespace varnholt::platform
