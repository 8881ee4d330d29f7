// Time as the waiting logic sees it: a monotonic reading in seconds, a sleep, and the wall clock for time
// stamps. Automation, start-up and worker code take a Clock& so tests run their waits on virtual time.
#pragma once

#include <chrono>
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

// Tests' clock: sleep advances both readings at once and returns immediately. Thread-safe.
class VirtualClock : public Clock {
 public:
  explicit VirtualClock(std::chrono::system_clock::time_point wall_start = std::chrono::system_clock::time_point{});
  double monotonic() override;
  void sleep(double seconds) override;
  std::chrono::system_clock::time_point wall_now() override;
  void advance(double seconds);
  double slept_total();

 private:
  std::mutex mutex_;
  double now_s_ = 0.0;
  double slept_s_ = 0.0;
  std::chrono::system_clock::time_point wall_start_;
};

}  // namespace varnholt::platform
