#pragma once
// Loads a web view's page again when it could not be reached (see load_retry.h): the
// view's load events, the desktop's network monitor and a main-loop deadline drive
// the retry. The window's navigation queue owns it: the program's navigations
// replace the retry, and no attempt is made while one of them is on its way.

#include <functional>

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include "host_rules/load_retry.h"
#include "platform/gtk/glib/deadline.h"
#include "platform/gtk/glib/gobject_ptr.h"

namespace corvan::gtk {

class ViewLoadRetry {
 public:
  // program_navigating: true while a navigation of the program has not yet committed
  // or failed (an attempt then would cancel it).
  ViewLoadRetry(WebKitWebView* view, std::function<bool()> program_navigating);
  ViewLoadRetry(const ViewLoadRetry&) = delete;
  ViewLoadRetry& operator=(const ViewLoadRetry&) = delete;

  void navigation_requested() { retry_.navigation_requested(); }

 private:
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri,
                                 GError* error, gpointer self);
  static void on_network_changed(GNetworkMonitor* monitor, gboolean available, gpointer self);

  MainLoopDeadline deadline_;  // before the retry, which uses it to its end
  host_rules::LoadRetry retry_;
  SignalConnection load_changed_;  // the connections last: disconnected before the rest goes
  SignalConnection load_failed_;
  SignalConnection network_changed_;
};

}  // namespace corvan::gtk
