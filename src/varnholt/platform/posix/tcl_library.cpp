// POSIX systems run with the distribution's Tcl/Tk, which knows its own library.
#include "varnholt/platform/tcl_library.hpp"

namespace varnholt::platform {

std::optional<std::filesystem::path> bundled_tcl_library() { return std::nullopt; }

}  // namespace varnholt::platform
