#include "varnholt/platform/platform.hpp"

namespace varnholt::platform {

Platform real_platform() { return {default_desktop(), real_clock(), system_processes(), system_shell()}; }

}  // namespace varnholt::platform
