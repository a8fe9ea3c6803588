/*
 * Passes addresses to the view through `start_` one at a time and keeps later ones in a first-in,
 * first-out queue. `tracker_` decides from the view's events when the current navigation is over.
 * A settling event, a lost web process or an expired deadline then leads to `start_next()`.
 */
#include "platform/gtk/navigation/navigation_sequence.h"

#include <utility>

namespace corvan::gtk {

NavigationSequence::NavigationSequence(Start start, Deadline& deadline,
                                       std::chrono::milliseconds patience)
    : start_(std::move(start)), deadline_(deadline), patience_(patience) {}

// The deadline is only borrowed and its callback captures `this`, so it must not fire once the
// sequence is gone.
NavigationSequence::~NavigationSequence() { deadline_.disarm(); }

void NavigationSequence::load(std::string url) {
  if (tracker_.waiting()) {
    queued_.push_back(std::move(url));
    return;
  }
  start(std::move(url));
}

void NavigationSequence::start(std::string url) {
  // Before the view is asked: it may report events before it returns.
  tracker_.requested();
  current_ = std::move(url);
  start_(current_);
}

void NavigationSequence::start_next() {
  if (queued_.empty()) return;
  std::string next = std::move(queued_.front());
  queued_.pop_front();
  start(std::move(next));
}

void NavigationSequence::on(LoadEvent event, std::string_view uri) {
  // Read before `settled_by()` changes it: only the event that marks the start arms the deadline,
  // so a later redirect does not extend it.
  const bool was_started = tracker_.started();
  if (!tracker_.settled_by(event, uri)) {
    if (!was_started && tracker_.started()) deadline_.arm(patience_, [this] { on_patience_lost(); });
    return;
  }
  deadline_.disarm();
  start_next();
}

void NavigationSequence::on_process_lost() {
  if (!tracker_.waiting()) return;
  if (!tracker_.started()) {
    start(std::move(current_));
    return;
  }
  deadline_.disarm();
  tracker_.abandon();
  start_next();
}

void NavigationSequence::on_patience_lost() {
  // The stuck load goes on until the next one replaces it; nothing waits for it.
  tracker_.abandon();
  start_next();
}

}  // namespace corvan::gtk
