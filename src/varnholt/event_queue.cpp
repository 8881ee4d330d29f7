#include "varnholt/event_queue.hpp"

namespace varnholt {

void EventQueue::put(WorkerEvent event) {
  std::lock_guard lock(_mutex);
  _events.push_back(std::move(event));
}

std::optional<WorkerEvent> EventQueue::get_nowait() {
  std::lock_guard lock(_mutex);
  if (_events.empty()) return std::nullopt;
  WorkerEvent event = std::move(_events.front());
  _events.pop_front();
  return event;
}

}  // namespace varnholt
