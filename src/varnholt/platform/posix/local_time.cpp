#include "varnholt/platform/local_time.hpp"

namespace varnholt::platform {

LocalTime to_local_time(std::chrono::system_clock::time_point instant) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(instant);
  LocalTime local;
  localtime_r(&seconds, &local.fields);
  local.utc_offset_s = local.fields.tm_gmtoff;
  return local;
}

}  // namespace varnholt::platform
