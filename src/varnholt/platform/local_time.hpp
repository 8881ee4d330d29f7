// Local calendar time of an instant, with the UTC offset in force then. Used for the system's time stamps.
#pragma once

#include <chrono>
#include <ctime>

namespace varnholt::platform {

struct LocalTime {
  std::tm fields{};         // broken-down local time (tm_year since 1900, tm_mon from 0)
  long utc_offset_s = 0;    // local minus UTC, in seconds
};

LocalTime to_local_time(std::chrono::system_clock::time_point instant);

}  // namespace varnholt::platform
