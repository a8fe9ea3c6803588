#pragma once
// The order of the navigations the program asks of one web view. A second load_uri
// while the first is still provisional cancels the first before its request may
// have left, so two addresses asked for in a row (two sign-in URLs of one launch)
// would never both reach the site. Each queued address is therefore loaded once the
// previous one has committed or failed before committing (see load_tracker.h), or
// once it has gone `patience` since the view started it without either: a page that
// never answers must not hold back every later navigation, and the next one replaces
// it. The patience counts from the view's start of the load, not from the request: a
// web process that is still starting (many seconds on a loaded machine) has not sent
// the request yet, and a load replaced then never reaches the site. The order is kept
// and the view ends on the last address.

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "platform/gtk/glib/deadline.h"
#include "platform/gtk/navigation/load_tracker.h"

namespace corvan::gtk {

inline constexpr std::chrono::milliseconds kNavigationPatience = std::chrono::seconds(10);

class NavigationSequence {
 public:
  // Starts a navigation of the view (webkit_web_view_load_uri).
  using Start = std::function<void(const std::string& url)>;

  NavigationSequence(Start start, Deadline& deadline,
                     std::chrono::milliseconds patience = kNavigationPatience);
  NavigationSequence(const NavigationSequence&) = delete;
  NavigationSequence& operator=(const NavigationSequence&) = delete;
  ~NavigationSequence();

  // The program asks for a navigation: started now, or queued behind the one that
  // has not yet committed.
  void load(std::string url);
  // The view reports a load event (see LoadTracker::settled_by).
  void on(LoadEvent event, std::string_view uri);
  // The view's web process has gone. A navigation it had not yet started never left,
  // and is asked for again; one it had started may have, and the next one goes.
  void on_process_lost();

  std::size_t queued() const { return queued_.size(); }
  // A navigation has been asked for and has not yet committed or failed (or given up
  // waiting for), or one is queued.
  bool busy() const { return tracker_.waiting() || !queued_.empty(); }

 private:
  void start(std::string url);
  void start_next();
  void on_patience_lost();

  Start start_;
  Deadline& deadline_;
  std::chrono::milliseconds patience_;
  std::deque<std::string> queued_;
  std::string current_;  // the address of the navigation the tracker follows
  LoadTracker tracker_;
};

}  // namespace corvan::gtk
