// The native entry point on Windows: the Unicode command line, converted to UTF-8. The program is a window
// program (no console of its own): what it prints reaches its caller only when its standard streams are
// redirected to a file or a pipe, and is discarded otherwise.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "varnholt/platform/entry.hpp"
#include "varnholt/platform/windows/wide.hpp"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<size_t>(argc));
  for (int i = 0; i < argc; ++i) arguments.push_back(varnholt::platform::windows::to_utf8(argv[i]));
  int status = varnholt::platform::program_main(std::move(arguments));
  // Daemon threads (a start-up preparation the user closed the window on) may still run: end the process at
  // once, so that no static destructor runs under them.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}
