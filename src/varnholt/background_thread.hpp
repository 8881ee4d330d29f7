// A named daemon thread whose body is run(): the base of StartupPreparation and CaptureWorker. Nothing waits
// for it when the process ends (the entry point ends the process at once when the window's loop returns).
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace varnholt {

class BackgroundThread : public std::enable_shared_from_this<BackgroundThread> {
 public:
  explicit BackgroundThread(std::string name) : _name(std::move(name)) {}
  virtual ~BackgroundThread() = default;
  BackgroundThread(const BackgroundThread&) = delete;
  BackgroundThread& operator=(const BackgroundThread&) = delete;

  // Starts the thread, which calls run() once and holds this object alive until run() has returned. The
  // object must be owned by a std::shared_ptr. Throws RuntimeError on a second start, and the std::system_error
  // of the platform when no thread can be made (the object then stays not alive). Any thread.
  void start();
  // True from start() until run() has returned. Any thread.
  bool is_alive() const { return _alive.load(); }
  // The full name; the OS gets what fits of it.
  const std::string& name() const { return _name; }

  // The thread's body. An exception that leaves it is written to standard error with the thread's name and
  // ends the thread; the process goes on.
  virtual void run() = 0;

  // Waits up to `timeout_s` real seconds for run() to return; true when it has (or never started). For tests
  // and tools: the system itself never joins its threads.
  bool wait_for_end(double timeout_s);

 private:
  void _body();

  const std::string _name;
  std::atomic<bool> _started{false};
  std::atomic<bool> _alive{false};
  std::mutex _end_mutex;
  std::condition_variable _ended;
};

}  // namespace varnholt
