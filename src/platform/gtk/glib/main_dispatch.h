#pragma once
// Running tasks on the main thread from any thread, through the default GLib main
// context. A task posted from the main thread runs at once; others are queued in
// call order. Once closed, nothing more is accepted, and every task still queued is
// destroyed without running (on the main thread), never leaked.

#include <functional>
#include <mutex>
#include <thread>
#include <unordered_set>

#include <glib.h>

namespace corvan::gtk {

class MainDispatcher {
 public:
  using Task = std::function<void()>;

  // The thread that constructs the dispatcher is the main thread.
  MainDispatcher();
  MainDispatcher(const MainDispatcher&) = delete;
  MainDispatcher& operator=(const MainDispatcher&) = delete;
  ~MainDispatcher();

  bool is_main_thread() const;
  // False when closed; the task is then destroyed unrun.
  bool run_on_main(Task task);
  // Main thread only: refuses further tasks and destroys the queued ones.
  void close();

 private:
  struct Queued;
  static gboolean dispatch(gpointer data);
  static void release(gpointer data);

  const std::thread::id main_thread_;
  std::mutex mutex_;
  bool open_ = true;
  std::unordered_set<GSource*> queued_;
};

}  // namespace corvan::gtk
