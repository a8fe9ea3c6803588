/*
 * Checks that a posted task either runs on a pool thread or has its second callback, the answer,
 * called by the thread that shuts the pool down. Gate makes the timing repeatable: a test parks
 * the pool's threads in it, posts work that must then stay queued, shuts down, and opens it last.
 * It has to be opened before the pool's scope ends, because the parked tasks are expected to
 * finish.
 */
#include "commands/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace corvan::commands {
namespace {

// Holds the tasks that wait on it until it is opened; counts those waiting.
class Gate {
 public:
  // The count rises under the lock and is not lowered again, so it records arrivals; a task
  // arriving after open() passes straight through.
  void pass() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  void wait_for_waiting(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_ >= count; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  // Serves both the parked tasks and the waiting test, so every change uses notify_all: notify_one
  // could wake a parked task and leave the test asleep.
  std::condition_variable changed_;
  int waiting_ = 0;
  bool open_ = false;
};

TEST(WorkerPool, EachTaskEitherRunsOffTheCallingThreadOrIsAbandonedOnIt) {
  std::atomic<int> ran{0};
  std::atomic<int> abandoned{0};
  std::atomic<int> misplaced{0};
  const std::thread::id caller = std::this_thread::get_id();
  {
    WorkerPool pool(2);
    EXPECT_EQ(pool.thread_count(), 2u);
    for (int i = 0; i < 200; ++i) {
      ASSERT_TRUE(pool.post(
          [&] {
            if (std::this_thread::get_id() == caller) ++misplaced;
            ++ran;
          },
          [&] {
            if (std::this_thread::get_id() != caller) ++misplaced;
            ++abandoned;
          }));
    }
  }
  // The split depends on timing, say 3 run and 197 abandoned; just the sum is fixed.
  EXPECT_EQ(ran.load() + abandoned.load(), 200);
  EXPECT_EQ(misplaced.load(), 0);
}

TEST(WorkerPool, ShuttingDownAbandonsWhatHasNotStartedAndLetsRunningTasksFinish) {
  Gate gate;
  std::atomic<int> finished{0};
  std::atomic<int> ran_late{0};
  std::atomic<int> abandoned{0};
  {
    WorkerPool pool(2);
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(pool.post([&] {
        gate.pass();
        ++finished;
      }));
    }
    gate.wait_for_waiting(2);  // both threads are busy: what follows stays queued
    for (int i = 0; i < 5; ++i) {
      ASSERT_TRUE(pool.post([&] { ++ran_late; }, [&] { ++abandoned; }));
    }
    pool.shut_down();
    EXPECT_EQ(abandoned.load(), 5);  // at once, on this thread
    // The gate is still closed, so this shows that shut_down() returns without waiting for running
    // tasks.
    EXPECT_EQ(finished.load(), 0);

    bool called = false;
    EXPECT_FALSE(pool.post([&] { called = true; }, [&] { called = true; }));
    EXPECT_FALSE(called);
    pool.shut_down();  // again: nothing left to abandon
    EXPECT_EQ(abandoned.load(), 5);
    gate.open();
  }
  EXPECT_EQ(finished.load(), 2);
  EXPECT_EQ(ran_late.load(), 0);
}

TEST(WorkerPool, AThrowingTaskOrAnswerDoesNotStopTheOthers) {
  std::atomic<int> ran{0};
  {
    WorkerPool pool(1);
    // With a single thread, the later tasks can run only if that thread survives the exception.
    pool.post([] { throw std::runtime_error("task failed"); });
    pool.post([&] { ++ran; });
    pool.post([&] { ++ran; });
    while (ran.load() < 2) std::this_thread::yield();
  }
  EXPECT_EQ(ran.load(), 2);

  Gate gate;
  // A plain int is enough, since answers run on the thread that calls shut_down().
  int abandoned = 0;
  WorkerPool pool(1);
  pool.post([&] { gate.pass(); });
  gate.wait_for_waiting(1);
  pool.post([] {}, [] { throw std::runtime_error("answer failed"); });
  pool.post([] {}, [&] { ++abandoned; });
  pool.post([] {});  // nothing to answer with
  pool.shut_down();
  EXPECT_EQ(abandoned, 1);
  gate.open();
}

TEST(WorkerPool, APoolWithoutThreadsRefusesWork) {
  WorkerPool pool(0);
  bool ran = false;
  EXPECT_FALSE(pool.post([&] { ran = true; }, [&] { ran = true; }));
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace corvan::commands
