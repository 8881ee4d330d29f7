#include "varnholt/timestamp.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>

#include "test_support.hpp"

namespace varnholt {
namespace {

std::chrono::system_clock::time_point at_unix(std::int64_t seconds, int millis = 0) {
  return std::chrono::system_clock::time_point(std::chrono::seconds(seconds) + std::chrono::milliseconds(millis));
}

TEST(Timestamp, LocalTimeWithOffsetToTheWholeSecond) {
  struct Case {
    const char* zone;
    std::int64_t unix_s;
    const char* iso;
    const char* folder;
  };
  for (const Case& c : {Case{"UTC0", 1714566896, "2024-05-01T12:34:56+00:00", "20240501_123456"},
                        Case{"CST-8", 1714566896, "2024-05-01T20:34:56+08:00", "20240501_203456"},
                        Case{"NST+3:30", 1704067200, "2023-12-31T20:30:00-03:30", "20231231_203000"}}) {
    testing::ScopedTimeZone zone(c.zone);
    EXPECT_EQ(iso_timestamp(at_unix(c.unix_s, 999)), c.iso) << c.zone;
    EXPECT_EQ(batch_folder_name(at_unix(c.unix_s, 999)), c.folder) << c.zone;
  }
}

}  // namespace
}  // namespace varnholt
