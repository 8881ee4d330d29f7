// The program's main as the platform's entry point calls it: the command line as UTF-8 texts, the program's
// own name first. Defined by the application (src/app); the platform's entry file (posix/entry.cpp,
// windows/entry.cpp) defines the native main and converts its arguments.
#pragma once

#include <string>
#include <vector>

namespace varnholt::platform {

int program_main(std::vector<std::string> arguments);

}  // namespace varnholt::platform
