#include "varnholt/platform/thread_teardown.hpp"

namespace varnholt::platform {

// Nothing on POSIX holds per-thread state for the system.
void end_thread_platform_state() noexcept {}

}  // namespace varnholt::platform
