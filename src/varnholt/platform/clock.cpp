#include "varnholt/platform/clock.hpp"

#include <thread>

namespace varnholt::platform {

namespace {

class RealClock : public Clock {
 public:
  double monotonic() override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }
  void sleep(double seconds) override {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  }
  std::chrono::system_clock::time_point wall_now() override { return std::chrono::system_clock::now(); }
};

}  // namespace

Clock& real_clock() {
  static RealClock clock;
  return clock;
}

VirtualClock::VirtualClock(std::chrono::system_clock::time_point wall_start) : wall_start_(wall_start) {}

double VirtualClock::monotonic() {
  std::lock_guard lock(mutex_);
  return now_s_;
}

void VirtualClock::sleep(double seconds) {
  std::lock_guard lock(mutex_);
  if (seconds > 0) {
    now_s_ += seconds;
    slept_s_ += seconds;
  }
}

std::chrono::system_clock::time_point VirtualClock::wall_now() {
  std::lock_guard lock(mutex_);
  return wall_start_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                           std::chrono::duration<double>(now_s_));
}

void VirtualClock::advance(double seconds) {
  std::lock_guard lock(mutex_);
  now_s_ += seconds;
}

double VirtualClock::slept_total() {
  std::lock_guard lock(mutex_);
  return slept_s_;
}

}  // namespace varnholt::platform
