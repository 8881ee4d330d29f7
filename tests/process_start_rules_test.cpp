#include "varnholt/platform/process_start_rules.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace varnholt::platform::rules {
namespace {

// Only a program that asks for administrator rights goes to the shell, in its own folder; every other
// refusal is reported as the start's error (the shell would show a dialog of its own for most of them).
TEST(ProcessStartRules, OnlyAProgramThatNeedsElevationIsStartedThroughTheShell) {
  const std::string installer = "C:\\Program Files\\Varnholt 工具\\QQ9.7.21.29280.exe";
  const std::string folder = "C:\\Program Files\\Varnholt 工具";
  struct Case {
    std::uint32_t error;
    std::optional<ShellStart> next;
  };
  const std::vector<Case> cases = {
      {740, ShellStart{installer, folder}},  // ERROR_ELEVATION_REQUIRED
      {2, std::nullopt},                     // ERROR_FILE_NOT_FOUND
      {5, std::nullopt},                     // ERROR_ACCESS_DENIED
      {193, std::nullopt},                   // ERROR_BAD_EXE_FORMAT
      {1223, std::nullopt},                  // ERROR_CANCELLED
      {0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shell_start_after(c.error, installer, folder), c.next) << c.error;
  }
  // No folder given: none given to the shell either.
  EXPECT_EQ(shell_start_after(740, installer, ""), (ShellStart{installer, ""}));
}

}  // namespace
}  // namespace varnholt::platform::rules
