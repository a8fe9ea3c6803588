#include "host_rules/load_retry.h"

#include <algorithm>
#include <utility>

namespace corvan::host_rules {

LoadRetry::LoadRetry(Reload reload, Deadline& deadline, Clock clock)
    : reload_(std::move(reload)), deadline_(deadline), clock_(std::move(clock)) {}

LoadRetry::~LoadRetry() { deadline_.disarm(); }

void LoadRetry::failed(std::string_view uri, LoadFailure failure) {
  if (failure == LoadFailure::other) {
    // A load that another replaced, or one the engine cannot make at all, says nothing
    // of the network. Only an attempt of ours that ended so waits for the next step.
    if (loading_ && target_ == uri) {
      loading_ = false;
      if (!network_change_only_ && !due_) schedule();
    }
    return;
  }
  target_ = std::string(uri);
  last_failure_ = clock_();
  loading_ = false;
  if (failure == LoadFailure::certificate) {
    network_change_only_ = true;
    due_ = false;
    deadline_.disarm();
    return;
  }
  network_change_only_ = false;
  // Already due: a second failure must not bring the attempt forward or double the wait.
  if (!due_) schedule();
}

void LoadRetry::answered() { forget(); }

void LoadRetry::navigation_requested() { forget(); }

void LoadRetry::network_changed(bool available) {
  if (!available || !target_) return;
  const auto now = clock_();
  if (last_network_restart_ && now - *last_network_restart_ < kLongestRetryDelay) return;
  last_network_restart_ = now;
  // A new network says nothing of the failures on the old one.
  next_delay_ = kFirstRetryDelay;
  // An attempt on its way tells soon enough; its failure waits the first delay.
  if (loading_) return;
  // Not sooner than the back-off's first step after the last load of the address.
  const auto earliest = last_failure_ + kFirstRetryDelay;
  if (now >= earliest) {
    attempt();
    return;
  }
  due_ = true;
  deadline_.arm(std::chrono::ceil<std::chrono::milliseconds>(earliest - now), [this] { attempt(); });
}

void LoadRetry::forget() {
  deadline_.disarm();
  target_.reset();
  network_change_only_ = false;
  due_ = false;
  loading_ = false;
  next_delay_ = kFirstRetryDelay;
}

void LoadRetry::schedule() {
  due_ = true;
  deadline_.arm(next_delay_, [this] { attempt(); });
  next_delay_ = std::min(next_delay_ * 2, kLongestRetryDelay);
}

void LoadRetry::attempt() {
  deadline_.disarm();
  due_ = false;
  if (!target_) return;
  loading_ = true;
  // Set before the view is asked: it may report the outcome before it returns.
  if (reload_(*target_)) return;
  // Not now: the window is busy with a navigation of the program, or shows another
  // address. Whatever it loads reports its own outcome; until then, the next step.
  loading_ = false;
  if (!network_change_only_) schedule();
}

}  // namespace corvan::host_rules
