#include "commands/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace corvan::commands {
namespace {

TEST(WorkerPool, RunsTasksOffTheCallingThreadAndFinishesThemBeforeItEnds) {
  std::atomic<int> ran{0};
  std::atomic<int> on_caller{0};
  const std::thread::id caller = std::this_thread::get_id();
  {
    WorkerPool pool(2);
    EXPECT_EQ(pool.thread_count(), 2u);
    for (int i = 0; i < 200; ++i) {
      ASSERT_TRUE(pool.post([&] {
        if (std::this_thread::get_id() == caller) ++on_caller;
        ++ran;
      }));
    }
  }  // joins after running everything queued
  EXPECT_EQ(ran.load(), 200);
  EXPECT_EQ(on_caller.load(), 0);
}

TEST(WorkerPool, AThrowingTaskDoesNotStopTheOthers) {
  std::atomic<int> ran{0};
  {
    WorkerPool pool(1);
    pool.post([] { throw std::runtime_error("task failed"); });
    pool.post([&] { ++ran; });
    pool.post([&] { ++ran; });
  }
  EXPECT_EQ(ran.load(), 2);
}

TEST(WorkerPool, APoolWithoutThreadsRefusesWork) {
  WorkerPool pool(0);
  bool ran = false;
  EXPECT_FALSE(pool.post([&] { ran = true; }));
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace corvan::commands
