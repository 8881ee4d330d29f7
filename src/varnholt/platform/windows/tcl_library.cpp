// The Windows program carries Tcl/Tk statically; its scripts sit in lib/tcl8.6 and lib/tk8.6 beside the
// executable, where the package (and the build tree) put them.
#include "varnholt/platform/tcl_library.hpp"

#include "varnholt/platform/environment.hpp"

namespace varnholt::platform {

std::optional<std::filesystem::path> bundled_tcl_library() {
  std::filesystem::path library = executable_path().parent_path() / "lib" / "tcl8.6";
  std::error_code error;
  if (!std::filesystem::is_regular_file(library / "init.tcl", error)) return std::nullopt;
  return library;
}

}  // namespace varnholt::platform
