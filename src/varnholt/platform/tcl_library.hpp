// Where the packaged program keeps Tcl's library scripts (the folder that holds init.tcl; Tk's tk8.6 lies
// beside it). The window sets tcl_library from it before Tcl_Init, so that the program finds its own scripts
// wherever it was copied. No value where the system's Tcl installation serves (POSIX) or no bundled folder
// exists.
#pragma once

#include <filesystem>
#include <optional>

namespace varnholt::platform {

std::optional<std::filesystem::path> bundled_tcl_library();

}  // namespace varnholt::platform
