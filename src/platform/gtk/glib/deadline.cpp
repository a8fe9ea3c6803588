/*
 * Runs one callback after a delay on the main loop, keeping at most one GLib timeout pending:
 * arming replaces the previous one, and firing or disarming forgets it.
 */
#include "platform/gtk/glib/deadline.h"

#include <algorithm>
#include <utility>

namespace corvan::gtk {

void MainLoopDeadline::arm(std::chrono::milliseconds after, Expired expired) {
  disarm();
  expired_ = std::move(expired);
  // The timeout takes a guint, so a delay of -5 ms becomes 0 instead of wrapping to a huge wait.
  const auto milliseconds = std::clamp<std::chrono::milliseconds::rep>(after.count(), 0, G_MAXUINT);
  source_ = g_timeout_add(static_cast<guint>(milliseconds), &MainLoopDeadline::on_timeout, this);
}

void MainLoopDeadline::disarm() {
  if (source_ != 0) g_source_remove(source_);
  source_ = 0;
  expired_ = nullptr;
}

gboolean MainLoopDeadline::on_timeout(gpointer data) {
  auto& self = *static_cast<MainLoopDeadline*>(data);
  self.source_ = 0;  // removed by returning G_SOURCE_REMOVE
  // Taken out first: the handler may arm the deadline again.
  const Expired expired = std::exchange(self.expired_, nullptr);
  if (expired) expired();
  return G_SOURCE_REMOVE;
}

}  // namespace corvan::gtk
