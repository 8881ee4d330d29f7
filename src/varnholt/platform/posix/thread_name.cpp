#include "varnholt/platform/thread_name.hpp"

#include <pthread.h>

namespace varnholt::platform {

void name_current_thread(const std::string& name) noexcept {
  // Linux refuses names over 15 bytes outright instead of cutting them.
  char buffer[16] = {};
  name.copy(buffer, sizeof buffer - 1);
  pthread_setname_np(pthread_self(), buffer);
}

}  // namespace varnholt::platform
