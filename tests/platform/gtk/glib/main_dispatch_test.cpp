/*
 * Exercises MainDispatcher from both sides of the thread boundary: a task handed over on the main
 * thread runs inside the call, while one from another thread waits for the default main context to
 * turn. Tests that need queued work to run drive that context with iterate_until; the others leave
 * tasks queued and watch a shared count of live copies fall when the dispatcher is closed or
 * destroyed. Workers are joined before the test reads the plain variables they wrote, which is
 * what makes those reads free of races.
 */
#include "platform/gtk/glib/main_dispatch.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace corvan::gtk {
namespace {

// Counts how many copies of a task are alive, to tell run, destroyed and leaked.
struct LifeCounter {
  explicit LifeCounter(std::shared_ptr<std::atomic<int>> alive) : alive_(std::move(alive)) {
    ++*alive_;
  }
  // Declaring this leaves the type without a move constructor, so moving a closure copies the
  // counter too. No instance is left with a null alive_, which the destructor dereferences.
  LifeCounter(const LifeCounter& other) : alive_(other.alive_) { ++*alive_; }
  LifeCounter& operator=(const LifeCounter&) = delete;
  ~LifeCounter() { --*alive_; }
  std::shared_ptr<std::atomic<int>> alive_;
};

// Runs the default main context until the condition holds.
template <typename Condition>
void iterate_until(Condition done) {
  while (!done()) g_main_context_iteration(nullptr, TRUE);
}

TEST(MainDispatch, RunsAtOnceOnTheMainThread) {
  MainDispatcher dispatcher;
  EXPECT_TRUE(dispatcher.is_main_thread());
  bool ran = false;
  EXPECT_TRUE(dispatcher.run_on_main([&] { ran = true; }));
  EXPECT_TRUE(ran);
}

TEST(MainDispatch, QueuesFromOtherThreadsAndRunsInCallOrderOnTheMainThread) {
  MainDispatcher dispatcher;
  const auto main_id = std::this_thread::get_id();
  std::vector<int> order;
  std::atomic<bool> all_on_main{true};
  bool worker_saw_main = true;
  std::thread worker([&] {
    worker_saw_main = dispatcher.is_main_thread();
    for (int i = 0; i < 100; ++i) {
      // The loop variable is captured by value because the task runs long after the loop has moved
      // on.
      dispatcher.run_on_main([&, i] {
        if (std::this_thread::get_id() != main_id) all_on_main = false;
        order.push_back(i);
      });
    }
  });
  worker.join();
  EXPECT_FALSE(worker_saw_main);
  EXPECT_TRUE(order.empty());  // nothing runs until the main loop turns
  iterate_until([&] { return order.size() == 100; });
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
  EXPECT_TRUE(all_on_main);
}

TEST(MainDispatch, ClosingDestroysQueuedTasksUnrunAndRefusesNewOnes) {
  auto alive = std::make_shared<std::atomic<int>>(0);
  MainDispatcher dispatcher;
  bool ran = false;
  std::thread worker([&] {
    const LifeCounter counter(alive);
    for (int i = 0; i < 3; ++i) dispatcher.run_on_main([&ran, counter] { ran = true; });
  });
  worker.join();
  // The worker's own counter died with its thread, so the 3 left are the copies inside the queued
  // tasks.
  EXPECT_EQ(*alive, 3);
  dispatcher.close();
  EXPECT_EQ(*alive, 0);
  EXPECT_FALSE(ran);

  bool refused_worker = false;
  std::thread late([&] {
    const LifeCounter counter(alive);
    refused_worker = !dispatcher.run_on_main([counter] {});
  });
  late.join();
  EXPECT_TRUE(refused_worker);
  EXPECT_FALSE(dispatcher.run_on_main([&] { ran = true; }));
  EXPECT_FALSE(ran);
  EXPECT_EQ(*alive, 0);
  // Nothing of the destroyed tasks is left in the main context.
  EXPECT_FALSE(g_main_context_pending(nullptr));
}

TEST(MainDispatch, DestroyingTheDispatcherReleasesQueuedTasks) {
  auto alive = std::make_shared<std::atomic<int>>(0);
  {
    MainDispatcher dispatcher;
    std::thread worker([&] {
      const LifeCounter counter(alive);
      dispatcher.run_on_main([counter] {});
    });
    worker.join();
    EXPECT_EQ(*alive, 1);
  }
  EXPECT_EQ(*alive, 0);
}

TEST(MainDispatch, ATaskMayQueueMoreWork) {
  MainDispatcher dispatcher;
  std::vector<int> order;
  std::thread worker([&] {
    dispatcher.run_on_main([&] {
      order.push_back(1);
      // From the main thread: runs at once, inside the running task.
      dispatcher.run_on_main([&] { order.push_back(2); });
      order.push_back(3);
    });
  });
  worker.join();
  iterate_until([&] { return order.size() == 3; });
  // Had the inner task been queued instead, the order would be 1, 3, 2.
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace corvan::gtk
