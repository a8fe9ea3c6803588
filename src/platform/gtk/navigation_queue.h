#pragma once
// Navigations the program asks of one web view, made one after the other. A second
// load_uri while the first is still provisional cancels the first before its request
// may have left, so a page that asked for two addresses in a row (two sign-in URLs
// of one launch) would never reach the first. Each queued address is loaded once the
// previous one has committed or failed before committing (see load_tracker.h); the
// view still ends on the last address.

#include <deque>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/load_tracker.h"

namespace corvan::gtk {

class NavigationQueue {
 public:
  explicit NavigationQueue(WebKitWebView* view);
  NavigationQueue(const NavigationQueue&) = delete;
  NavigationQueue& operator=(const NavigationQueue&) = delete;

  void load(std::string url);

 private:
  void start(const std::string& url);
  void on(LoadEvent event, std::string_view uri);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri,
                                 GError* error, gpointer self);

  WebKitWebView* view_;
  std::deque<std::string> queued_;
  LoadTracker tracker_;
  SignalConnection load_changed_;
  SignalConnection load_failed_;
};

}  // namespace corvan::gtk
