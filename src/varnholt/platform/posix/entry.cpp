// The native entry point on POSIX systems: arguments arrive as UTF-8 already.
#include <cstdio>
#include <cstdlib>

#include "varnholt/platform/entry.hpp"

int main(int argc, char** argv) {
  const int status = varnholt::platform::program_main(std::vector<std::string>(argv, argv + argc));
  // The start-up and capture threads are daemons that nobody joins: one may still run when the window's loop
  // returns. Ending at once, with the streams flushed, lets no static destructor run under such a thread.
  std::fflush(nullptr);
  std::_Exit(status);
}
