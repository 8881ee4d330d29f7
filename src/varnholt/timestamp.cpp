#include "varnholt/timestamp.hpp"

#include <cstdio>
#include <cstdlib>

#include "varnholt/platform/local_time.hpp"

namespace varnholt {

std::string iso_timestamp(std::chrono::system_clock::time_point instant) {
  auto local = platform::to_local_time(instant);
  const std::tm& t = local.fields;
  long offset_min = std::labs(local.utc_offset_s) / 60;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, local.utc_offset_s < 0 ? '-' : '+', offset_min / 60,
                offset_min % 60);
  return buffer;
}

std::string batch_folder_name(std::chrono::system_clock::time_point instant) {
  const std::tm& t = platform::to_local_time(instant).fields;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d%02d%02d_%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return buffer;
}

}  // namespace varnholt
