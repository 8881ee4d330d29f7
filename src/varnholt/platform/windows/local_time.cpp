#include "varnholt/platform/local_time.hpp"

namespace varnholt::platform {

LocalTime to_local_time(std::chrono::system_clock::time_point instant) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(instant);
  LocalTime local;
  localtime_s(&local.fields, &seconds);
  std::tm utc{};
  gmtime_s(&utc, &seconds);
  utc.tm_isdst = local.fields.tm_isdst;
  std::tm local_copy = local.fields;
  // Both broken-down times read back through mktime differ by the offset in force at that instant.
  local.utc_offset_s = static_cast<long>(std::mktime(&local_copy) - std::mktime(&utc));
  return local;
}

}  // namespace varnholt::platform
