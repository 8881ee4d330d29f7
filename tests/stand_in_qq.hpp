// The stand-in QQ of the Windows tests: the test helper program run in its "qq" mode (a main window titled
// "QQ" with a search box, result rows, cards and the find panel, see windows_test_helper.cpp), as another
// process, ended when this object goes. Windows test program only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace varnholt::testing {

class StandInQQ {
 public:
  // Starts the helper; throws std::runtime_error when it cannot.
  StandInQQ();
  ~StandInQQ();
  StandInQQ(const StandInQQ&) = delete;
  StandInQQ& operator=(const StandInQQ&) = delete;

  // Its main window's handle, once it shows; 0 when it does not within a few seconds.
  std::int64_t main_window() const;
  // Whether no window of this process has this title, waited for up to `limit_s` seconds of real time.
  bool none_titled(const std::string& title, double limit_s) const;
  // A window of this process with this title, looked for up to `limit_s` seconds of real time; else 0.
  std::int64_t window_titled(const std::string& title, double limit_s) const;

 private:
  PROCESS_INFORMATION _process{};
};

}  // namespace varnholt::testing
