#include "varnholt/background_thread.hpp"

#include <chrono>
#include <cstdio>
#include <thread>

#include "varnholt/errors.hpp"
#include "varnholt/platform/thread_name.hpp"
#include "varnholt/platform/thread_teardown.hpp"

namespace varnholt {

void BackgroundThread::start() {
  if (_started.exchange(true)) throw RuntimeError("threads can only be started once");
  std::shared_ptr<BackgroundThread> self = shared_from_this();
  _alive.store(true);
  try {
    std::thread([self] { self->_body(); }).detach();
  } catch (...) {
    _alive.store(false);
    throw;
  }
}

void BackgroundThread::_body() {
  platform::name_current_thread(_name);
  try {
    run();
  } catch (...) {
    std::string report = "Exception in thread " + _name + ":\n" + error_text(std::current_exception()) + "\n";
    std::fputs(report.c_str(), stderr);
    std::fflush(stderr);
  }
  platform::end_thread_platform_state();
  {
    std::lock_guard lock(_end_mutex);
    _alive.store(false);
  }
  _ended.notify_all();
}

bool BackgroundThread::wait_for_end(double timeout_s) {
  std::unique_lock lock(_end_mutex);
  return _ended.wait_for(lock, std::chrono::duration<double>(timeout_s), [this] { return !_alive.load(); });
}

}  // namespace varnholt
