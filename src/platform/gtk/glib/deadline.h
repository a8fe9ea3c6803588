#pragma once

#include <chrono>

#include <glib.h>

#include "host_rules/deadline.h"

namespace corvan::gtk {

using host_rules::Deadline;

// A deadline on the default GLib main context (the main thread's loop).
class MainLoopDeadline final : public Deadline {
 public:
  MainLoopDeadline() = default;
  MainLoopDeadline(const MainLoopDeadline&) = delete;
  MainLoopDeadline& operator=(const MainLoopDeadline&) = delete;
  ~MainLoopDeadline() override { disarm(); }

  void arm(std::chrono::milliseconds after, Expired expired) override;
  void disarm() override;

 private:
  static gboolean on_timeout(gpointer self);

  guint source_ = 0;
  Expired expired_;
};

}  // namespace corvan::gtk
