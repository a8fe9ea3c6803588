#pragma once
// A pop-out's web view joins its window once its page has first committed.
//
// Measured on WebKitGTK 2.50 painting in software: a view that is drawn before its
// page has committed makes the UI thread wait for a backing store that the web
// process sends only after the commit, for up to 500 ms. A pop-out's view starts in
// the main window's busy web process, so a pop-out drawn at once froze every window
// of the program in most opens. The window is still shown at once, at its size, with
// an empty stand-in where the view goes; the view takes its place at the commit, at
// a failure, or after a bounded wait (a page that never answers still gets its view).

#include <chrono>
#include <functional>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/gtk/deadline.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/load_tracker.h"

namespace corvan::gtk {

// How long a window waits for its page's first commit before it shows the view anyway.
inline constexpr std::chrono::milliseconds kFirstCommitWait{3000};

// When the view may be drawn: opens once, at the first commit or failure of a load,
// or when the deadline expires; whatever comes later changes nothing.
class FirstCommitGate {
 public:
  using Open = std::function<void()>;

  FirstCommitGate(Deadline& deadline, std::chrono::milliseconds wait, Open open);
  FirstCommitGate(const FirstCommitGate&) = delete;
  FirstCommitGate& operator=(const FirstCommitGate&) = delete;

  void on(LoadEvent event);
  bool is_open() const { return !open_; }

 private:
  void pass();

  Deadline& deadline_;
  Open open_;  // empty once open
};

// Holds a new window's view out of the window until its page first commits.
class ViewAfterFirstCommit {
 public:
  // window: shown by the caller, still empty; view: new, in no container yet.
  ViewAfterFirstCommit(GtkWindow* window, WebKitWebView* view);
  ViewAfterFirstCommit(const ViewAfterFirstCommit&) = delete;
  ViewAfterFirstCommit& operator=(const ViewAfterFirstCommit&) = delete;
  // A view that never joined its window is destroyed here.
  ~ViewAfterFirstCommit();

 private:
  void add_view();
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri,
                                 GError* error, gpointer self);

  GtkWindow* window_;
  GtkWidget* stand_in_;             // owned by the window until the view replaces it
  GObjectPtr<WebKitWebView> held_;  // the view, until the window holds it
  MainLoopDeadline deadline_;       // before the gate, which uses it to its end
  FirstCommitGate gate_;
  SignalConnection load_changed_;  // last: disconnected before the rest goes
  SignalConnection load_failed_;
};

}  // namespace corvan::gtk
