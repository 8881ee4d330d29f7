// The virtual clock as the one scheduler of simulated time: when scheduled changes run, what the clock
// reads while they run, on which thread, and what the pace costs in real time.
#include "varnholt/platform/clock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace varnholt::platform {
namespace {

using namespace std::chrono_literals;

// Appends "name@reading" to the log when it runs.
struct Recorder {
  VirtualClock& clock;
  std::string log;

  // The callback reads the clock when it runs, not when it is scheduled, so the log shows the time
  // a change saw. It keeps a pointer to this recorder, which must therefore stay alive and in
  // place for as long as the clock can still run the callback.
  std::function<void()> note(const std::string& name) {
    return [this, name] {
      std::string reading = std::to_string(clock.monotonic());
      // std::to_string writes six decimals, so 3.5 arrives as "3.500000" and is cut to "3.5". For
      // 10.000000 the point stops the trimming at "10.", and the next line drops the point; the
      // zero of the 10 itself is never touched.
      reading.erase(reading.find_last_not_of('0') + 1);
      if (reading.back() == '.') reading.pop_back();
      log += (log.empty() ? "" : " ") + name + "@" + reading;
    };
  }
};

TEST(VirtualClock, RunsChangesInTimeOrderAndThoseOfOneTimeInTheOrderScheduled) {
  VirtualClock clock;
  Recorder recorder{clock};
  // Scheduled out of time order on purpose: "c" goes in first but must run last of the three,
  // while "a" and "b" share a time and keep the order of their calls.
  clock.at(2.0, recorder.note("c"));
  clock.at(1.0, recorder.note("a"));
  clock.at(1.0, recorder.note("b"));
  clock.at(7.0, recorder.note("late"));
  clock.sleep(5.0);
  EXPECT_EQ(recorder.log, "a@1 b@1 c@2");
  EXPECT_DOUBLE_EQ(clock.monotonic(), 5.0);
  // The clock goes from 5 to exactly 7, so this shows two things: advance() runs changes as
  // sleep() does, and a change due at the very end of the step is included.
  clock.advance(2.0);
  EXPECT_EQ(recorder.log, "a@1 b@1 c@2 late@7");
}

TEST(VirtualClock, ChangeReadsItsOwnTimeOnBothClocksWhileTheSleepGoesOn) {
  const auto start = std::chrono::system_clock::time_point{} + 1000s;
  VirtualClock clock(start);
  // No reading of this clock is negative, so -1 left in place would show that the change never
  // ran.
  double seen_monotonic = -1;
  std::chrono::system_clock::time_point seen_wall;
  clock.at(2.5, [&] {
    seen_monotonic = clock.monotonic();
    seen_wall = clock.wall_now();
  });
  clock.sleep(4.0);
  // The sleep covers 0 to 4, yet the change must read 2.5: the clock stops at the time of each
  // change before it goes on to the end of the sleep.
  EXPECT_DOUBLE_EQ(seen_monotonic, 2.5);
  EXPECT_EQ(seen_wall, start + 2500ms);
  EXPECT_DOUBLE_EQ(clock.monotonic(), 4.0);
  EXPECT_EQ(clock.wall_now(), start + 4s);
}

TEST(VirtualClock, ChangeMayScheduleChangesThatAreDueWithinTheSameSleep) {
  VirtualClock clock;
  Recorder recorder{clock};
  // The change calls back into the clock that is running it, through monotonic() and at(). A clock
  // that held a plain mutex during the call would lock itself out here.
  clock.at(1.0, [&] {
    recorder.note("first")();
    clock.at(0.5, recorder.note("already-due"));  // runs at once, the clock does not go back
    clock.at(1.0, recorder.note("same-time"));
    clock.at(3.0, recorder.note("later"));
    // Due at 9, past the end of the sleep at 4, so it must stay out of the log.
    clock.at(9.0, recorder.note("beyond"));
  });
  clock.sleep(4.0);
  EXPECT_EQ(recorder.log, "first@1 already-due@1 same-time@1 later@3");
}

TEST(VirtualClock, SettleRunsWhatIsDueWithoutMovingTheClock) {
  VirtualClock clock;
  Recorder recorder{clock};
  // Moves the clock first, so that the change for 2.0 below is already overdue when it is
  // scheduled. It reads 3 when it runs, because the clock never goes back.
  clock.advance(3.0);
  clock.at(2.0, recorder.note("passed"));
  clock.at(3.0, recorder.note("now"));
  clock.at(3.5, recorder.note("future"));
  clock.settle();
  EXPECT_EQ(recorder.log, "passed@3 now@3");
  EXPECT_DOUBLE_EQ(clock.monotonic(), 3.0);
}

TEST(VirtualClock, SleepsCountTowardsSleptTimeButAdvancesAndNegativeSleepsDoNot) {
  VirtualClock clock;
  clock.sleep(1.5);
  clock.advance(10.0);
  // A negative sleep must neither turn the clock back nor lower the total: 1.5 + 10 gives 11.5 on
  // the clock, and only the 1.5 counts as slept.
  clock.sleep(-4.0);
  clock.sleep(0.0);
  EXPECT_DOUBLE_EQ(clock.slept_total(), 1.5);
  EXPECT_DOUBLE_EQ(clock.monotonic(), 11.5);
}

TEST(VirtualClock, ChangeRunsOnTheThreadWhoseSleepReachesIt) {
  VirtualClock clock;
  std::thread::id ran_on;
  clock.at(0.6, [&] { ran_on = std::this_thread::get_id(); });
  std::thread::id sleeper_id;
  std::thread sleeper([&] {
    sleeper_id = std::this_thread::get_id();
    // Five steps reach 1.0, well beyond 0.6, so rounding in the sum of the 0.2 steps cannot leave
    // the change unreached.
    for (int i = 0; i < 5; ++i) clock.sleep(0.2);
  });
  // The two ids are plain variables written by the other thread; joining first makes the reads
  // below free of a race.
  sleeper.join();
  EXPECT_EQ(ran_on, sleeper_id);
  EXPECT_NE(ran_on, std::this_thread::get_id());
}

TEST(VirtualClock, ChangeCanReleaseAThreadWaitingInSleepSteps) {
  // A paused worker: another thread sleeps in steps until a scheduled change clears its flag.
  VirtualClock clock;
  std::atomic<bool> paused{true};
  // Nobody but the worker sleeps, so the change that clears the flag runs inside one of the
  // worker's own sleeps.
  clock.at(5.0, [&] { paused.store(false); });
  double released_at = -1;
  std::thread worker([&] {
    while (paused.load()) clock.sleep(0.2);
    released_at = clock.monotonic();
  });
  worker.join();
  // Twenty-five steps of 0.2 lead to 5.0 apart from rounding, which the tolerance absorbs. A
  // release one step late would read about 5.2 and fail.
  EXPECT_NEAR(released_at, 5.0, 1e-9);
}

TEST(VirtualClock, EveryChangeRunsOnceWhenSeveralThreadsSleepThroughItsTime) {
  VirtualClock clock;
  constexpr int CHANGES = 200;
  // The counters start at zero. Atomics can be neither copied nor moved, so the vector gets its
  // full size here and must not grow later.
  std::vector<std::atomic<int>> runs(CHANGES);
  // The changes are due from 0 to 1.99. One thread sleeps only 1.0 in all, so the later changes
  // run only if the sleeps of the four threads add up on the shared clock. The index is captured
  // by value because the loop variable moves on.
  for (int i = 0; i < CHANGES; ++i) clock.at(0.01 * i, [&runs, i] { runs[i].fetch_add(1); });
  std::vector<std::thread> sleepers;
  for (int t = 0; t < 4; ++t) {
    sleepers.emplace_back([&] {
      for (int i = 0; i < 100; ++i) clock.sleep(0.01);
    });
  }
  for (std::thread& sleeper : sleepers) sleeper.join();
  for (int i = 0; i < CHANGES; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
  EXPECT_NEAR(clock.slept_total(), 4.0, 1e-9);
}

TEST(VirtualClock, PaceMakesEverySleepWaitInRealTime) {
  VirtualClock clock;
  clock.set_pace(0.05);
  const auto before = std::chrono::steady_clock::now();
  clock.sleep(1.0);
  // One virtual second at a pace of 0.05 costs 50 ms of real time. Only the lower bound is
  // checked, since the system may wake a thread late.
  EXPECT_GE(std::chrono::steady_clock::now() - before, 50ms);
  EXPECT_DOUBLE_EQ(clock.monotonic(), 1.0);

  // Without a pace a day of virtual sleep is only arithmetic; a real wait would hold the test until its limit.
  clock.set_pace(0.0);
  clock.sleep(86400.0);
  EXPECT_DOUBLE_EQ(clock.monotonic(), 86401.0);
}

}  // namespace
}  // namespace varnholt::platform
