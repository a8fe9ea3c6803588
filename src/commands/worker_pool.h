#pragma once
// The asynchronous task runtime of open_popout: a small fixed set of threads owned
// by this object. When the pool ends, a task that has not started by then is not
// run: its `abandon` part answers for it instead, so that nothing queued for a
// program that is ending still acts (and saves) after the end.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace corvan::commands {

class WorkerPool {
 public:
  using Task = std::function<void()>;

  explicit WorkerPool(std::size_t threads);
  // shut_down(), then waits for the tasks that had started.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues `run` for the next free thread. Should the pool shut down before `run`
  // starts, `abandon` is called instead, on the thread that shuts it down. False
  // (neither is called) once the pool is shutting down or has no thread.
  bool post(Task run, Task abandon = {});

  // Takes no more work and abandons every queued task that has not started; the
  // tasks that are running finish on their threads. Safe to call more than once.
  void shut_down();

  std::size_t thread_count() const { return threads_.size(); }

 private:
  struct Job {
    Task run;
    Task abandon;
  };

  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace corvan::commands
