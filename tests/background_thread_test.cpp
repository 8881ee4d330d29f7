// The named daemon thread under the start-up preparation and the capture worker: one start, the alive
// flag, the thread keeping its object alive, and the report of an exception that leaves run().
#include "varnholt/background_thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "test_support.hpp"
#include "varnholt/errors.hpp"

namespace varnholt {
namespace {

// Runs `body` as its run(); counts its destructions in `destroyed`.
class BodyThread : public BackgroundThread {
 public:
  BodyThread(std::string name, std::function<void()> body, std::atomic<int>* destroyed = nullptr)
      : BackgroundThread(std::move(name)), _body(std::move(body)), _destroyed(destroyed) {}
  ~BodyThread() override {
    if (_destroyed != nullptr) _destroyed->fetch_add(1);
  }
  void run() override { _body(); }

 private:
  std::function<void()> _body;
  std::atomic<int>* _destroyed;
};

TEST(BackgroundThread, RunsItsBodyOnceOnAnotherThreadAndIsAliveUntilItReturns) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> runs{0};
  std::thread::id ran_on;
  auto thread = std::make_shared<BodyThread>("qq-startup-3", [&] {
    ran_on = std::this_thread::get_id();
    runs.fetch_add(1);
    released.wait();
  });
  EXPECT_FALSE(thread->is_alive());
  thread->start();
  EXPECT_TRUE(thread->is_alive());
  EXPECT_FALSE(thread->wait_for_end(0.01));
  release.set_value();
  ASSERT_TRUE(thread->wait_for_end(30));
  EXPECT_FALSE(thread->is_alive());
  EXPECT_EQ(runs.load(), 1);
  EXPECT_NE(ran_on, std::this_thread::get_id());
  EXPECT_EQ(thread->name(), "qq-startup-3");
}

// The alive flag must be up before the thread can run, or a thread that ends before start() has returned
// stays "alive" for good. Which of the two comes first is up to the scheduler, so many threads that end at
// once give the wrong order its chances; each also looks at its own flag from inside run().
TEST(BackgroundThread, AThreadThatEndsAtOnceWasAliveInRunAndIsEndedAfterwards) {
  constexpr int THREADS = 3000;
  std::vector<BackgroundThread*> selves(THREADS, nullptr);
  std::vector<std::atomic<bool>> alive_in_run(THREADS);
  std::vector<std::shared_ptr<BodyThread>> threads;
  for (int i = 0; i < THREADS; ++i) {
    threads.push_back(std::make_shared<BodyThread>(
        "brief", [&selves, &alive_in_run, i] { alive_in_run[i] = selves[i]->is_alive(); }));
    selves[i] = threads.back().get();
    threads.back()->start();
  }
  int stuck = 0;
  int not_alive_in_run = 0;
  for (int i = 0; i < THREADS; ++i) {
    // A thread stuck as alive never ends; after the first one the others are only looked at.
    if (!threads[i]->wait_for_end(stuck == 0 ? 30 : 0)) ++stuck;
    if (!alive_in_run[i]) ++not_alive_in_run;
  }
  EXPECT_EQ(stuck, 0);
  EXPECT_EQ(not_alive_in_run, 0);
}

TEST(BackgroundThread, StartsOnlyOnce) {
  auto thread = std::make_shared<BodyThread>("once", [] {});
  thread->start();
  EXPECT_EQ(testing::failure_of([&] { thread->start(); }), "RuntimeError: threads can only be started once");
  ASSERT_TRUE(thread->wait_for_end(30));
  EXPECT_EQ(testing::failure_of([&] { thread->start(); }), "RuntimeError: threads can only be started once");
}

TEST(BackgroundThread, NeverStartedCountsAsEnded) {
  auto thread = std::make_shared<BodyThread>("idle", [] {});
  EXPECT_TRUE(thread->wait_for_end(0));
  EXPECT_FALSE(thread->is_alive());
}

TEST(BackgroundThread, KeepsItsObjectAliveWhileRunningAfterTheLastOwnerLetGo) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> finished;
  std::atomic<int> destroyed{0};
  {
    auto thread = std::make_shared<BodyThread>(
        "orphan",
        [&] {
          released.wait();
          finished.set_value();
        },
        &destroyed);
    thread->start();
  }
  EXPECT_EQ(destroyed.load(), 0);
  release.set_value();
  finished.get_future().wait();
  // The thread lets go of its object right after run(); give it a moment of real time to do so.
  for (int i = 0; i < 3000 && destroyed.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(destroyed.load(), 1);
}

TEST(BackgroundThread, ReportsAnEscapingExceptionWithItsNameAndEnds) {
  auto thread = std::make_shared<BodyThread>("qq-capture-worker", [] { throw ValueError("坏的输入"); });
  ::testing::internal::CaptureStderr();
  thread->start();
  ASSERT_TRUE(thread->wait_for_end(30));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Exception in thread qq-capture-worker:\nValueError: 坏的输入\n");
  EXPECT_FALSE(thread->is_alive());
}

TEST(BackgroundThread, ReportsAnExceptionOfNoKnownKind) {
  auto thread = std::make_shared<BodyThread>("odd", [] { throw 42; });
  ::testing::internal::CaptureStderr();
  thread->start();
  ASSERT_TRUE(thread->wait_for_end(30));
  const std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(report.rfind("Exception in thread odd:\n", 0), 0u) << report;
}

}  // namespace
}  // namespace varnholt
