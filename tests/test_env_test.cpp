// What the tests need from the platform they run on: here, that Debian's Python is the one that runs,
// with its own modules, whatever PATH finds first.
#include "test_env.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "test_support.hpp"
#include "varnholt/paths.hpp"

namespace varnholt::testing {
namespace {

TEST(RunPython, DebiansPythonKeepsItsOwnPrefixBehindAVirtualEnvironmentOnPath) {
  TempDir dir;
  // An activated virtual environment: its bin folder first on PATH, its pyvenv.cfg beside it.
  write_bytes(dir / "venv" / "bin" / "python3", "#!/bin/sh\nexit 3\n");
  std::filesystem::permissions(dir / "venv" / "bin" / "python3", std::filesystem::perms::owner_all);
  write_bytes(dir / "venv" / "pyvenv.cfg", "home = /usr/bin\ninclude-system-site-packages = false\n");
  const char* path = std::getenv("PATH");
  ScopedEnv in_front("PATH", path_to_utf8(dir / "venv" / "bin") + ":" + (path == nullptr ? "/usr/bin" : path));
  write_bytes(dir / "where.py", "import sys\nprint(sys.prefix, sys.executable)\n");
  const int status = run_python(dir / "where.py", {}, dir / "out.txt", dir / "err.txt");
  EXPECT_EQ(status, 0) << read_bytes(dir / "err.txt");
  EXPECT_EQ(read_bytes(dir / "out.txt"), "/usr /usr/bin/python3\n");
}

}  // namespace
}  // namespace varnholt::testing
