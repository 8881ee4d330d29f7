// The OS name of a background thread, read back from Linux, which holds 15 bytes of it.
#include <pthread.h>

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>

#include "varnholt/background_thread.hpp"

namespace varnholt {
namespace {

class NameReader : public BackgroundThread {
 public:
  using BackgroundThread::BackgroundThread;
  void run() override {
    char buffer[64] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    seen.set_value(buffer);
  }
  std::promise<std::string> seen;
};

TEST(ThreadName, OSGetsTheFirstFifteenBytesAndTheObjectKeepsTheWholeName) {
  for (const auto& [name, os_name] : {std::pair{"qq-capture-worker", "qq-capture-work"},
                                      std::pair{"qq-startup-12", "qq-startup-12"},
                                      std::pair{"qq-startup-12345", "qq-startup-1234"}}) {
    auto thread = std::make_shared<NameReader>(name);
    std::future<std::string> seen = thread->seen.get_future();
    thread->start();
    EXPECT_EQ(seen.get(), os_name);
    EXPECT_EQ(thread->name(), name);
    ASSERT_TRUE(thread->wait_for_end(30));
  }
}

}  // namespace
}  // namespace varnholt
