// The window's event queue: first in, first out, a take that never waits, and puts from several threads.
#include "varnholt/event_queue.hpp"

#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

namespace varnholt {
namespace {

TEST(EventQueue, GivesEventsBackInTheOrderPutAndNothingWhenEmpty) {
  EventQueue queue;
  // An empty queue answers with nullopt at once instead of blocking.
  EXPECT_FALSE(queue.get_nowait().has_value());
  queue.put({"current", EventMap{{"qq", std::string("10001")}, {"position", std::int64_t{1}}}});
  queue.put({"fatal", std::string("RuntimeError: 坏了")});
  queue.put({"finished", EventMap{{"stopped", false}}});
  EXPECT_EQ(queue.get_nowait()->kind, "current");
  // The payload is a variant, and std::get throws if the event carries another alternative, so
  // these reads check the payload's type as well as its value.
  std::optional<WorkerEvent> fatal = queue.get_nowait();
  EXPECT_EQ(std::get<std::string>(fatal->payload), "RuntimeError: 坏了");
  EXPECT_EQ(std::get<EventMap>(queue.get_nowait()->payload).boolean("stopped"), false);
  EXPECT_FALSE(queue.get_nowait().has_value());
}

// Events of different senders may interleave freely; only the order within one sender is checked.
TEST(EventQueue, KeepsEveryEventOfEachSenderInItsOrderWhileTheReaderTakes) {
  EventQueue queue;
  constexpr int SENDERS = 4;
  constexpr int EACH = 2000;
  std::vector<std::thread> senders;
  for (int s = 0; s < SENDERS; ++s) {
    senders.emplace_back([&queue, s] {
      for (int i = 0; i < EACH; ++i) {
        queue.put({"current", EventMap{{"qq", std::to_string(s)}, {"position", std::int64_t{i}}}});
      }
    });
  }
  // A sender not seen yet starts at 0 through operator[], which is the first position each thread
  // puts.
  std::map<std::string, std::int64_t> next;
  int taken = 0;
  bool in_order = true;
  // The loop ends only after all 8000 events, so a lost event shows up as a test that does not
  // finish.
  while (taken < SENDERS * EACH) {
    std::optional<WorkerEvent> event = queue.get_nowait();
    if (!event) {
      std::this_thread::yield();
      continue;
    }
    const EventMap& map = std::get<EventMap>(event->payload);
    std::int64_t& expected = next[*map.text("qq")];
    // The result is gathered in a flag because a fatal assertion here would return while the
    // threads are still joinable, and destroying them would terminate the program.
    in_order = in_order && *map.integer("position") == expected;
    ++expected;
    ++taken;
  }
  for (std::thread& sender : senders) sender.join();
  EXPECT_TRUE(in_order);
  // With every sender joined, anything still queued would be a duplicate.
  EXPECT_FALSE(queue.get_nowait().has_value());
}

}  // namespace
}  // namespace varnholt
