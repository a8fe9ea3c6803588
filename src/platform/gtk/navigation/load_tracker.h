#pragma once
// Follows one navigation the program asked of a web view through the view's load
// events, to tell when it is past the point where another navigation would cancel
// it before its request left: when it has committed, or failed before committing.
//
// A view reports the loads of others too, in between: a load that ours cancelled
// fails (before or after its commit) once ours has been asked for, and a load that
// had committed fails when the next one starts. Only events after our load has
// started, and failures of the address it started on, count.

#include <string>
#include <string_view>

namespace corvan::gtk {

enum class LoadEvent { started, redirected, committed, failed_before_commit, failed_after_commit };

class LoadTracker {
 public:
  // The program has just asked the view for a navigation.
  void requested() { state_ = State::requested; }

  // Gives true once, when the requested navigation has committed or failed before
  // committing. uri: the view's address for load-changed events, the failing
  // address for failures.
  bool settled_by(LoadEvent event, std::string_view uri);

  // The program no longer waits for this navigation (it took too long); its later
  // events settle nothing.
  void abandon() { state_ = State::idle; }

  bool waiting() const { return state_ != State::idle; }
  // The view has reported that the requested navigation started.
  bool started() const { return state_ == State::started; }

 private:
  enum class State { idle, requested, started };
  State state_ = State::idle;
  std::string address_;  // where our load is going, once started
};

}  // namespace corvan::gtk
