#include "varnholt/platform/win_error_text.hpp"

#include <gtest/gtest.h>

namespace varnholt::platform::rules {
namespace {

TEST(WinErrorText, TheSystemsMessageLosesItsTrailingBlanksAndFullStops) {
  struct Case {
    std::uint32_t code;
    std::string message;  // as FormatMessageW gives it, in UTF-8
    std::string expected;
  };
  for (const Case& c : {
           Case{2, "The system cannot find the file specified.\r\n",
                "[WinError 2] The system cannot find the file specified"},
           Case{5, "Access is denied. \t\r\n", "[WinError 5] Access is denied"},
           Case{1, "Incorrect function..", "[WinError 1] Incorrect function"},
           Case{87, "The parameter is incorrect. Try again.", "[WinError 87] The parameter is incorrect. Try again"},
           // The Chinese full stop is no such stop; the system's insert stays as it wrote it.
           Case{193, "%1 的 EXE 格式无效。\r\n", "[WinError 193] %1 的 EXE 格式无效。"},
           Case{2, "系统找不到指定的文件。 ", "[WinError 2] 系统找不到指定的文件。"},
           // No message for the code: its number in lower-case hex, without padding.
           Case{740, "", "[WinError 740] Windows Error 0x2e4"},
           Case{0x2000ABCD, "", "[WinError 536914893] Windows Error 0x2000abcd"},
       }) {
    EXPECT_EQ(win_error_text(c.code, c.message), c.expected) << c.message;
  }
}

}  // namespace
}  // namespace varnholt::platform::rules
