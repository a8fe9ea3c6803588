#pragma once
// Navigations the program asks of one web view, made one after the other (see
// navigation_sequence.h): the view's load events and a main-loop deadline drive the
// sequence. A page that could not be reached is loaded again (view_load_retry.h)
// only while none of these is on its way, and each of them replaces that retry.

#include <memory>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "platform/gtk/glib/deadline.h"
#include "platform/gtk/glib/gobject_ptr.h"
#include "platform/gtk/navigation/navigation_sequence.h"
#include "platform/gtk/navigation/view_load_retry.h"

namespace corvan::gtk {

class NavigationQueue {
 public:
  explicit NavigationQueue(WebKitWebView* view);
  NavigationQueue(const NavigationQueue&) = delete;
  NavigationQueue& operator=(const NavigationQueue&) = delete;

  void load(std::string url);

 private:
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri,
                                 GError* error, gpointer self);
  static void on_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                    gpointer self);

  MainLoopDeadline deadline_;      // before the sequence, which uses it to its end
  NavigationSequence sequence_;
  ViewLoadRetry retry_;            // asks the sequence whether the program is navigating
  SignalConnection load_changed_;  // last: disconnected before the rest goes
  SignalConnection load_failed_;
  SignalConnection process_terminated_;
};

}  // namespace corvan::gtk
