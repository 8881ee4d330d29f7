// Time as the waiting logic sees it: a monotonic reading in seconds, a sleep, and the wall clock for time
// stamps. Automation, start-up and worker code take a Clock& so tests run their waits on virtual time.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>

namespace varnholt::platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds on a monotonic scale with an arbitrary origin.
  virtual double monotonic() = 0;
  virtual void sleep(double seconds) = 0;
  virtual std::chrono::system_clock::time_point wall_now() = 0;
};

// The process's real clock; sleeps for real. Safe to share between threads.
Clock& real_clock();

// Tests' clock and the one scheduler of simulated time. sleep and advance move both readings forward at once
// and return without waiting; on the way they run every change scheduled with `at` whose time has come, in
// time order (changes due at one time in the order scheduled), with the clock reading that time while the
// change runs. So a change fires on whichever thread sleeps or advances through its time, and a paused worker
// that sleeps in steps meets "resume at 5 s" exactly at 5 s. Thread-safe; deterministic for a single sleeper.
// Changes run without the clock's lock held: they may read the clock and schedule further changes.
class VirtualClock : public Clock {
 public:
  explicit VirtualClock(std::chrono::system_clock::time_point wall_start = std::chrono::system_clock::time_point{});
  double monotonic() override;
  void sleep(double seconds) override;
  std::chrono::system_clock::time_point wall_now() override;
  void advance(double seconds);
  // The virtual seconds passed in sleep so far, by every thread.
  double slept_total();

  // Runs `change` once the clock reaches `time_s`; a time already passed runs at the next sleep, advance or
  // settle.
  void at(double time_s, std::function<void()> change);
  // Runs the changes that are due now.
  void settle();
  // Real seconds that every sleep also waits per virtual second (0, the default: none). A test whose worker
  // thread sleeps on this clock while the test waits in real time (a window's event loop) sets a small pace,
  // so that a paused worker does not spin a core and rush virtual time ahead.
  void set_pace(double real_seconds_per_virtual_second);

 private:
  // Moves the clock to `target`, firing the changes due on the way.
  void _run_until(double target);

  std::mutex _mutex;
  double _now_s = 0.0;
  double _slept_s = 0.0;
  double _pace = 0.0;
  std::chrono::system_clock::time_point _wall_start;
  std::multimap<double, std::function<void()>> _changes;
};

}  // namespace varnholt::platform
