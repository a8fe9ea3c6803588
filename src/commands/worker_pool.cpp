#include "commands/worker_pool.h"

#include <system_error>
#include <utility>

namespace corvan::commands {

namespace {

void run_guarded(const WorkerPool::Task& task) {
  if (!task) return;
  try {
    task();
  } catch (...) {
    // A task answers its own errors; one that throws still must not end the thread.
  }
}

}  // namespace

WorkerPool::WorkerPool(std::size_t threads) {
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;  // run with the threads there are
    }
  }
}

WorkerPool::~WorkerPool() {
  shut_down();
  for (std::thread& thread : threads_) thread.join();
}

bool WorkerPool::post(Task run, Task abandon) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || threads_.empty()) return false;
    queue_.push_back(Job{std::move(run), std::move(abandon)});
  }
  wake_.notify_one();
  return true;
}

void WorkerPool::shut_down() {
  std::deque<Job> unstarted;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    unstarted.swap(queue_);
  }
  wake_.notify_all();
  // Outside the lock: an answer may take its time, and must not hold up the threads.
  for (Job& job : unstarted) run_guarded(job.abandon);
}

void WorkerPool::work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // shutting down: what was queued is abandoned
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    run_guarded(job.run);
  }
}

}  // namespace corvan::commands
