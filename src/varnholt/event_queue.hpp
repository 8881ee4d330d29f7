// The main window's event queue: an unbounded first-in-first-out queue of WorkerEvent. Background threads
// put from anywhere, never blocking; the main thread takes without waiting.
#pragma once

#include <deque>
#include <mutex>
#include <optional>

#include "varnholt/worker_event.hpp"

namespace varnholt {

class EventQueue {
 public:
  // Appends `event`. Any thread; never blocks beyond the short lock, never fails but for memory.
  void put(WorkerEvent event);
  // The oldest event, removed; none when the queue is empty. Any thread.
  std::optional<WorkerEvent> get_nowait();

 private:
  std::mutex _mutex;
  std::deque<WorkerEvent> _events;
};

}  // namespace varnholt
