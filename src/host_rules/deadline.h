#pragma once
// One time-out at a time: armed, armed again (which replaces the pending one), or
// dropped. An interface, so that what waits on it can be tested without waiting; each
// backend gives one on its main loop.

#include <chrono>
#include <functional>

namespace corvan::host_rules {

class Deadline {
 public:
  using Expired = std::function<void()>;

  virtual ~Deadline() = default;
  // `expired` runs once, `after` from now, unless the deadline is armed again or
  // disarmed before that.
  virtual void arm(std::chrono::milliseconds after, Expired expired) = 0;
  virtual void disarm() = 0;
};

}  // namespace corvan::host_rules
