// The system's time-stamp texts: ISO 8601 local time with offset ("2024-05-01T12:34:56+08:00") and the
// batch folder name ("20240501_123456").
#pragma once

#include <chrono>
#include <string>

namespace varnholt {

// Whole seconds, "+00:00" for UTC (never "Z").
std::string iso_timestamp(std::chrono::system_clock::time_point instant);
std::string batch_folder_name(std::chrono::system_clock::time_point instant);

}  // namespace varnholt
