#include "varnholt/platform/clock.hpp"

#include <algorithm>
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

VirtualClock::VirtualClock(std::chrono::system_clock::time_point wall_start) : _wall_start(wall_start) {}

double VirtualClock::monotonic() {
  std::lock_guard lock(_mutex);
  return _now_s;
}

void VirtualClock::sleep(double seconds) {
  double pace = 0.0;
  double target = 0.0;
  {
    std::lock_guard lock(_mutex);
    if (seconds > 0) _slept_s += seconds;
    target = _now_s + std::max(seconds, 0.0);
    pace = _pace;
  }
  _run_until(target);
  if (pace > 0 && seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds * pace));
}

std::chrono::system_clock::time_point VirtualClock::wall_now() {
  std::lock_guard lock(_mutex);
  return _wall_start + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                           std::chrono::duration<double>(_now_s));
}

void VirtualClock::advance(double seconds) {
  double target = 0.0;
  {
    std::lock_guard lock(_mutex);
    target = _now_s + std::max(seconds, 0.0);
  }
  _run_until(target);
}

double VirtualClock::slept_total() {
  std::lock_guard lock(_mutex);
  return _slept_s;
}

void VirtualClock::at(double time_s, std::function<void()> change) {
  std::lock_guard lock(_mutex);
  _changes.emplace(time_s, std::move(change));
}

void VirtualClock::settle() {
  double now = 0.0;
  {
    std::lock_guard lock(_mutex);
    now = _now_s;
  }
  _run_until(now);
}

void VirtualClock::set_pace(double real_seconds_per_virtual_second) {
  std::lock_guard lock(_mutex);
  _pace = std::max(real_seconds_per_virtual_second, 0.0);
}

void VirtualClock::_run_until(double target) {
  std::unique_lock lock(_mutex);
  // A change may schedule further changes, some of them already due: take the earliest each time round.
  while (!_changes.empty() && _changes.begin()->first <= target) {
    auto next = _changes.begin();
    _now_s = std::max(_now_s, next->first);
    std::function<void()> change = std::move(next->second);
    _changes.erase(next);
    lock.unlock();
    change();
    lock.lock();
  }
  _now_s = std::max(_now_s, target);
}

}  // namespace varnholt::platform
