#include "platform/gtk/navigation/navigation_sequence.h"

#include <utility>

namespace corvan::gtk {

NavigationSequence::NavigationSequence(Start start, Deadline& deadline,
                                       std::chrono::milliseconds patience)
    : start_(std::move(start)), deadline_(deadline), patience_(patience) {}

NavigationSequence::~NavigationSequence() { deadline_.disarm(); }

void NavigationSequence::load(std::string url) {
  if (tracker_.waiting()) {
    queued_.push_back(std::move(url));
    return;
  }
  start(std::move(url));
}

void NavigationSequence::start(std::string url) {
  // Armed before the view is asked: the view may report events before it returns.
  tracker_.requested();
  deadline_.arm(patience_, [this] { on_patience_lost(); });
  start_(url);
}

void NavigationSequence::start_next() {
  if (queued_.empty()) return;
  std::string next = std::move(queued_.front());
  queued_.pop_front();
  start(std::move(next));
}

void NavigationSequence::on(LoadEvent event, std::string_view uri) {
  if (!tracker_.settled_by(event, uri)) return;
  deadline_.disarm();
  start_next();
}

void NavigationSequence::on_patience_lost() {
  // The stuck load goes on until the next one replaces it; nothing waits for it.
  tracker_.abandon();
  start_next();
}

}  // namespace corvan::gtk
