// What tests need from the platform they run on: setting environment variables, whether Linux-only tools
// can run, and reading std::system statuses.
#pragma once

#include <optional>
#include <string>

namespace varnholt::testing {

// Sets `name` to `value` (UTF-8), or unsets it when there is no value; get_env and getenv both see it.
void set_process_env(const std::string& name, const std::optional<std::string>& value);

// Whether the Linux tools that some tests compare against (Debian's /usr/bin/python3 and its modules) can
// run here; false in the Windows test program.
bool runs_linux_tools();

// The exit code inside a std::system status, or -1 when the command did not exit normally.
int system_exit_code(int status);

}  // namespace varnholt::testing
