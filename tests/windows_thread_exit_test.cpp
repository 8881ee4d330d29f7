// Threads that used the Windows desktop and recognition end cleanly: several capture-like runs in one
// process, each on a BackgroundThread of its own as the capture worker has, through the desktop's Win32 and
// UI Automation entry points (which join COM) and a card's recognition (which resamples it). On this runtime
// a per-thread object with a destructor is destroyed after the thread's storage is gone, so a leftover one
// crashes the process as a run's thread ends. Also: COM's multithreaded apartment outlives the threads that
// joined it, so what one run made there stays usable for the next; the shell's requests get an apartment of
// their own.
// Windows test program only.
#include <objbase.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "recognition_fixtures.hpp"
#include "scripted_uia.hpp"
#include "test_support.hpp"
#include "varnholt/background_thread.hpp"
#include "varnholt/errors.hpp"
#include "varnholt/icon_recognition.hpp"
#include "varnholt/platform/windows/com.hpp"
#include "varnholt/platform/windows/windows_desktop.hpp"
#include "windows_test_windows.hpp"

namespace varnholt {
namespace {

using platform::Desktop;

std::int64_t to_handle(HWND window) { return static_cast<std::int64_t>(reinterpret_cast<INT_PTR>(window)); }

// What one run saw; checked on the test's thread once the run's thread has ended.
struct RunReport {
  std::size_t qq_windows = 0;
  bool found_by_automation = false;
  std::string recognition_status;
  std::string failure;
};

// The capture worker's thread-use in small: the Win32 window search, UI Automation on the window (the
// desktop's automation object is made on the first run's thread and used by every later one), then the
// recognition of a card that needs resampling.
class CaptureLikeRun : public BackgroundThread {
 public:
  CaptureLikeRun(Desktop& desktop, std::int64_t qq_window, const RecognitionService& recognition,
                 std::filesystem::path card, std::filesystem::path pending, RunReport& report)
      : BackgroundThread("qq-capture-worker"),
        _desktop(desktop),
        _qq_window(qq_window),
        _recognition(recognition),
        _card(std::move(card)),
        _pending(std::move(pending)),
        _report(report) {}

  void run() override {
    try {
      _report.qq_windows = _desktop.find_top_level_windows("TXGuiFoundation", "QQ").size();
      _desktop.top_level_windows();
      std::shared_ptr<platform::Element> window = _desktop.element_from_handle(_qq_window);
      window->text();
      window->descendants();
      _report.found_by_automation = _desktop.exists(_qq_window, 0.0);
      _report.recognition_status = _recognition.recognise(_card, "10001", _pending).status;
    } catch (const std::exception& error) {
      _report.failure = error.what();
    }
  }

 private:
  Desktop& _desktop;
  std::int64_t _qq_window;
  const RecognitionService& _recognition;
  std::filesystem::path _card;
  std::filesystem::path _pending;
  RunReport& _report;
};

// A card of the largest accepted size with shipped badges on its row, so that recognition resamples it.
void write_large_card(const std::filesystem::path& file) {
  cv::Mat card = testing::solid(760, 560, cv::Vec3b(255, 255, 255));
  testing::paste(card, testing::shipped_template("flame_01.png"), 423, 130);
  testing::paste(card, testing::shipped_template("yellow_diamond_01.png"), 447, 130);
  testing::write_png(file, card);
}

// The calling thread's apartment: "MTA", "implicit MTA" (not joined, but the process's MTA exists), "STA",
// or "none".
std::string apartment_of_this_thread() {
  APTTYPE type{};
  APTTYPEQUALIFIER qualifier{};
  if (FAILED(CoGetApartmentType(&type, &qualifier))) return "none";
  if (type == APTTYPE_MTA) return qualifier == APTTYPEQUALIFIER_IMPLICIT_MTA ? "implicit MTA" : "MTA";
  return "STA";
}

std::string apartment_on_fresh_thread() {
  std::string seen;
  std::thread([&] { seen = apartment_of_this_thread(); }).join();
  return seen;
}

TEST(WindowsThreadExit, CaptureRunsOnTheirOwnThreadsEndWithoutHarm) {
  testing::TempDir temp;
  write_large_card(temp / "card.png");
  testing::TestWindows windows;
  HWND qq = windows.open({.title = "QQ", .class_name = "TXGuiFoundation", .rect = {60, 60, 380, 700}});
  // UI Automation through the scripted server, which outlives the desktop and checks its references.
  testing::ScriptedUia uia;
  platform::VirtualClock clock;
  std::unique_ptr<Desktop> desktop = platform::windows::make_windows_desktop(clock);
  const RecognitionService recognition = RecognitionService::from_default();

  constexpr int RUNS = 4;
  std::vector<RunReport> reports(RUNS);
  for (int i = 0; i < RUNS; ++i) {
    auto run = std::make_shared<CaptureLikeRun>(*desktop, to_handle(qq), recognition, temp / "card.png",
                                                temp / ("pending " + std::to_string(i)), reports[i]);
    run->start();
    ASSERT_TRUE(run->wait_for_end(60.0)) << "run " << i;
    // The thread itself is gone only a moment after its body: a crash in its exit would show up by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  for (int i = 0; i < RUNS; ++i) {
    EXPECT_EQ(reports[i].failure, "") << "run " << i;
    EXPECT_EQ(reports[i].qq_windows, 1u) << "run " << i;
    EXPECT_TRUE(reports[i].found_by_automation) << "run " << i;
    EXPECT_FALSE(reports[i].recognition_status.empty()) << "run " << i;
  }
  // Each run's thread left COM as its body ended, and the apartment stayed for the next run.
  EXPECT_EQ(apartment_on_fresh_thread(), "implicit MTA");
}

TEST(WindowsThreadExit, LeavingTheApartmentBalancesJoiningItOnlyWhereItJoined) {
  struct Case {
    const char* name;
    DWORD toolkit_apartment;  // 0: the thread has no apartment of its own before ensure()
    const char* after_ensure;
    const char* after_leave;
  };
  const std::vector<Case> cases = {
      {"a plain thread", 0, "MTA", "implicit MTA"},
      // A thread that a toolkit already put into a single-threaded apartment keeps it; leave() does not undo
      // what it did not do.
      {"a toolkit's STA thread", COINIT_APARTMENTTHREADED, "STA", "STA"},
  };
  for (const Case& c : cases) {
    std::string after_ensure, after_leave, after_second_leave;
    std::thread([&] {
      if (c.toolkit_apartment != 0) CoInitializeEx(nullptr, c.toolkit_apartment);
      platform::windows::ComApartment::ensure();
      platform::windows::ComApartment::ensure();  // a second ensure joins nothing more
      after_ensure = apartment_of_this_thread();
      platform::windows::ComApartment::leave();
      after_leave = apartment_of_this_thread();
      platform::windows::ComApartment::leave();
      after_second_leave = apartment_of_this_thread();
      if (c.toolkit_apartment != 0) CoUninitialize();
    }).join();
    EXPECT_EQ(after_ensure, c.after_ensure) << c.name;
    EXPECT_EQ(after_leave, c.after_leave) << c.name;
    EXPECT_EQ(after_second_leave, c.after_leave) << c.name;
  }
}

// The shell's requests run in a single-threaded apartment of their own, whichever apartment the caller is in
// (the capture worker's multithreaded one, or none), which stays as it was; what the request throws comes back.
TEST(WindowsThreadExit, ShellRequestsRunInASingleThreadedApartmentOfTheirOwn) {
  for (bool caller_in_mta : {true, false}) {
    SCOPED_TRACE(caller_in_mta ? "from the multithreaded apartment" : "from a thread outside COM");
    std::string inside, caller_after, caught;
    std::thread([&] {
      if (caller_in_mta) platform::windows::ComApartment::ensure();
      try {
        platform::windows::run_in_shell_apartment([&] {
          inside = apartment_of_this_thread();
          throw FileNotFoundError("no such file");
        });
      } catch (const FileNotFoundError& error) {
        caught = error.what();
      }
      caller_after = apartment_of_this_thread();
      if (caller_in_mta) platform::windows::ComApartment::leave();
    }).join();
    EXPECT_EQ(inside, "STA");
    EXPECT_EQ(caught, "no such file");
    EXPECT_EQ(caller_after, caller_in_mta ? "MTA" : "implicit MTA");
  }
}

}  // namespace
}  // namespace varnholt
