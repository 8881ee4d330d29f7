// varnholt_app: the entry point. Reads the command line, answers --version before anything of the window
// toolkit is touched, runs the smoke test, or opens the main window and runs its event loop. The only
// place that wires the real platform.
#include <cstdio>
#include <exception>
#include <string>

#include "command_line.hpp"
#include "smoke_test.hpp"
#include "varnholt/errors.hpp"
#include "varnholt/gui.hpp"
#include "varnholt/platform/entry.hpp"
#include "varnholt/platform/platform.hpp"
#include "varnholt/version.hpp"

namespace {

int run(const std::vector<std::string>& arguments) {
  varnholt::app::CommandLine line = varnholt::app::parse_args(arguments);
  std::fputs(line.standard_output.c_str(), stdout);
  std::fputs(line.standard_error.c_str(), stderr);
  if (!line.options) return line.exit_status;
  if (line.options->version) {
    std::printf("%.*s\n", static_cast<int>(varnholt::version.size()), varnholt::version.data());
    return 0;
  }
  varnholt::platform::Platform platform = varnholt::platform::real_platform();
  if (line.options->smoke_test) {
    varnholt::app::run_smoke_test(platform);
    std::puts("GUI smoke test passed");
    return 0;
  }
  varnholt::CaptureApp app(platform);
  app.mainloop();
  // The native entry ends the process at once: a preparation still running is abandoned (the close flow
  // has already waited for a running worker).
  return 0;
}

}  // namespace

int varnholt::platform::program_main(std::vector<std::string> arguments) {
  try {
    return run(arguments);
  } catch (...) {
    std::fprintf(stderr, "varnholt_app: %s\n", varnholt::error_trace(std::current_exception()).c_str());
    return 1;
  }
}
