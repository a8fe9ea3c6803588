#pragma once
// How often a window may start the desktop's browser. Pages ask for it from a user's
// click (a link out of the site, target="_blank", window.open), and a page or a frame
// of another origin can ask many times within one click: a handler that clicks 40
// links. Each start of the browser opens a tab or a window on the desktop, so a
// window starts it at most once per act of the user (a button or key pressed on the
// window) and at most kStartsPerMinute times a minute, whatever its pages do.

#include <chrono>
#include <deque>

namespace corvan::host_rules {

class BrowserStarts {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kStartsPerMinute = 5;

  // The user pressed a button or a key on the window.
  void user_acted() { act_unused_ = true; }

  // Whether the browser may start now; if so, the start is counted and uses up the
  // user's latest act.
  bool may_start(Clock::time_point now);

 private:
  bool act_unused_ = false;
  std::deque<Clock::time_point> starts_;  // within the last minute
};

}  // namespace corvan::host_rules
