#pragma once
// A pop-out's web view, painting in software, draws nothing of its own until its page
// has painted a frame.
//
// Measured on WebKitGTK 2.50 and 2.52 painting in software: the first time a view is
// drawn, the UI thread waits, up to 500 ms, for its web process to paint it. A pop-out's
// page loads in the main window's web process, busy then with the new page, or it cannot
// paint yet (its stylesheet is still on the way), so drawing a new pop-out at once froze
// every window of the program in most opens. The window and its view are shown at once;
// until the page has painted (it has run two animation frames) the view's drawing is
// skipped and the window's background shows. Once the view has a frame, later loads in it
// (reloads, navigations) wait for nothing.
//
// Only for that path. On the GPU path (2.50 and 2.52, compositing with GL) the UI process
// takes a frame, and lets the page run its next animation frame, only when it draws the
// view: a view whose drawing is skipped never gets a page's second frame (a pop-out's came
// 5.2 s after the open, at the fallback; never while its load went on). A new view's draws
// wait for nothing there (measured 0 to 4 ms, against 500 ms in 2 of 4 opens painting in
// software), so it draws from the start.

#include <chrono>
#include <functional>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/gtk/glib/deadline.h"
#include "platform/gtk/glib/gobject_ptr.h"

namespace corvan::gtk {

// How long after its page has finished loading a view waits for a painted frame before it
// draws anyway: only a page that breaks animation frames gets there. While a page loads
// it may be unable to paint for long (its stylesheet queued behind other connections, in
// the bench's 8th pop-out for over 10 s), and drawing it then is what stalls.
inline constexpr std::chrono::milliseconds kFirstFrameWait{5000};

// When the view may draw. Each commit (the engine's error page commits too) asks the new
// page for a painted frame; the wait runs only once that page has finished loading. It
// opens once, at the first frame painted or when the wait runs out; whatever comes later
// changes nothing. Before the first commit there is nothing to draw (a page that never
// answers keeps the background): a view drawn then gets no frame either, and waits at the
// commit that follows.
class FirstFrameGate {
 public:
  struct Actions {
    std::function<void()> ask_for_frame;  // replaces any question still unanswered
    std::function<void()> open;
  };

  FirstFrameGate(Deadline& deadline, std::chrono::milliseconds wait, Actions actions);
  FirstFrameGate(const FirstFrameGate&) = delete;
  FirstFrameGate& operator=(const FirstFrameGate&) = delete;

  void on_commit();
  void on_load_finished();
  void on_frame_painted() { pass(); }
  bool is_open() const { return !actions_.open; }

 private:
  void pass();

  Deadline& deadline_;
  std::chrono::milliseconds wait_;
  Actions actions_;  // open is empty once open
};

// Skips a new view's drawing until its page has painted a frame.
class DrawingAfterFirstFrame {
 public:
  // view: new, about to be shown with its window.
  explicit DrawingAfterFirstFrame(WebKitWebView* view);
  DrawingAfterFirstFrame(const DrawingAfterFirstFrame&) = delete;
  DrawingAfterFirstFrame& operator=(const DrawingAfterFirstFrame&) = delete;
  ~DrawingAfterFirstFrame();

 private:
  void ask_for_frame();
  void open();
  static gboolean skip_draw(GtkWidget* view, cairo_t* cr, gpointer self);
  static void on_frame_answer(GObject* view, GAsyncResult* result, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

  WebKitWebView* view_;
  GObjectPtr<GCancellable> question_;  // the question still unanswered, if any
  MainLoopDeadline deadline_;          // before the gate, which uses it to its end
  FirstFrameGate gate_;
  // Last: disconnected before the rest goes.
  SignalConnection draw_;
  SignalConnection load_changed_;
};

}  // namespace corvan::gtk
