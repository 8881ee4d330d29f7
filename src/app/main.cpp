// varnholt_app: the entry point. Parses the command line and prints the version; the main window is wired
// here once it exists.
#include <cstdio>
#include <cstring>
#include <string>

#include "varnholt/platform/entry.hpp"
#include "varnholt/version.hpp"

namespace {

constexpr const char* USAGE = "usage: varnholt_app [-h] [--version]\n";

}  // namespace

int varnholt::platform::program_main(std::vector<std::string> arguments) {
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--version") {
      std::printf("%.*s\n", static_cast<int>(varnholt::version.size()), varnholt::version.data());
      return 0;
    }
    if (argument == "-h" || argument == "--help") {
      std::printf("%s\nBatch capture of QQ profile cards.\n\noptions:\n  -h, --help  show this help message and exit\n"
                  "  --version   show the version and exit\n",
                  USAGE);
      return 0;
    }
    std::fprintf(stderr, "%svarnholt_app: error: unrecognized arguments: %s\n", USAGE, argument.c_str());
    return 2;
  }
  std::printf("Varnholt %.*s\n", static_cast<int>(varnholt::version.size()), varnholt::version.data());
  return 0;
}
