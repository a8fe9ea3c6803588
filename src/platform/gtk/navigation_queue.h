#pragma once
// Navigations the program asks of one web view, made one after the other (see
// navigation_sequence.h): the view's load events and a main-loop deadline drive the
// sequence.

#include <memory>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "platform/gtk/deadline.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/navigation_sequence.h"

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

  MainLoopDeadline deadline_;      // before the sequence, which uses it to its end
  NavigationSequence sequence_;
  SignalConnection load_changed_;  // last: disconnected before the rest goes
  SignalConnection load_failed_;
};

}  // namespace corvan::gtk
