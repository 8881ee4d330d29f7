// The native entry point on POSIX systems: arguments arrive as UTF-8 already.
#include "varnholt/platform/entry.hpp"

int main(int argc, char** argv) { return varnholt::platform::program_main(std::vector<std::string>(argv, argv + argc)); }
