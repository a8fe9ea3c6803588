#include "platform/gtk/glib/main_dispatch.h"

#include <memory>
#include <utility>
#include <vector>

namespace corvan::gtk {

struct MainDispatcher::Queued {
  MainDispatcher* owner;
  Task task;
  GSource* source = nullptr;
};

MainDispatcher::MainDispatcher() : main_thread_(std::this_thread::get_id()) {}

MainDispatcher::~MainDispatcher() { close(); }

bool MainDispatcher::is_main_thread() const { return std::this_thread::get_id() == main_thread_; }

bool MainDispatcher::run_on_main(Task task) {
  if (is_main_thread()) {
    {
      const std::lock_guard lock(mutex_);
      if (!open_) return false;
    }
    task();
    return true;
  }
  auto queued = std::make_unique<Queued>(Queued{this, std::move(task)});
  const std::lock_guard lock(mutex_);
  if (!open_) return false;
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  queued->source = source;
  // The source owns the record from here on; release() frees it when the source
  // is destroyed, after running or unrun.
  g_source_set_callback(source, &MainDispatcher::dispatch, queued.release(),
                        &MainDispatcher::release);
  queued_.insert(source);
  g_source_attach(source, nullptr);
  g_source_unref(source);  // the context holds it until it is destroyed
  return true;
}

gboolean MainDispatcher::dispatch(gpointer data) {
  auto* queued = static_cast<Queued*>(data);
  {
    const std::lock_guard lock(queued->owner->mutex_);
    queued->owner->queued_.erase(queued->source);
  }
  queued->task();
  return G_SOURCE_REMOVE;
}

void MainDispatcher::release(gpointer data) {
  const std::unique_ptr<Queued> queued(static_cast<Queued*>(data));
  const std::lock_guard lock(queued->owner->mutex_);
  queued->owner->queued_.erase(queued->source);
}

void MainDispatcher::close() {
  std::vector<GSource*> unrun;
  {
    const std::lock_guard lock(mutex_);
    open_ = false;
    unrun.assign(queued_.begin(), queued_.end());
  }
  // Each is still attached (only the main thread dispatches or destroys them, and
  // this is the main thread), so destroying it runs release() and frees its task.
  for (GSource* source : unrun) g_source_destroy(source);
}

}  // namespace corvan::gtk
