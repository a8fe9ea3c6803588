#pragma once
// One time-out at a time: armed, armed again (which replaces the pending one), or
// dropped. An interface, so that what waits on it can be tested without waiting.

#include <chrono>
#include <functional>

#include <glib.h>

namespace corvan::gtk {

class Deadline {
 public:
  using Expired = std::function<void()>;

  virtual ~Deadline() = default;
  // `expired` runs once, `after` from now, unless the deadline is armed again or
  // disarmed before that.
  virtual void arm(std::chrono::milliseconds after, Expired expired) = 0;
  virtual void disarm() = 0;
};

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
