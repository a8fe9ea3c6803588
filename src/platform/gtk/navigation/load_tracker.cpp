#include "platform/gtk/navigation/load_tracker.h"

namespace corvan::gtk {

bool LoadTracker::settled_by(LoadEvent event, std::string_view uri) {
  switch (event) {
    case LoadEvent::started:
      if (state_ != State::requested) return false;
      state_ = State::started;
      address_ = std::string(uri);
      return false;
    case LoadEvent::redirected:
      if (state_ == State::started) address_ = std::string(uri);
      return false;
    case LoadEvent::committed:
      break;
    case LoadEvent::failed_before_commit:
      if (uri != address_) return false;  // another load, cancelled by ours
      break;
    case LoadEvent::failed_after_commit:
      // Its request left long ago: when ours committed, or it was not ours.
      return false;
  }
  if (state_ != State::started) return false;
  state_ = State::idle;
  return true;
}

}  // namespace corvan::gtk
