#pragma once
// The address of the page a web view shows, taken when a load commits. The access
// check uses this rather than the view's "uri", which already names the next page
// while the current one still runs and can post messages: a foreign page that
// starts a navigation to the site must not borrow the site's address. Same-document
// navigations (history.pushState, fragments) do not commit, but they cannot change
// the origin either, which is all the check looks at.

#include <string>

#include <webkit2/webkit2.h>

#include "platform/gtk/glib/gobject_ptr.h"

namespace corvan::gtk {

class CommittedAddress {
 public:
  explicit CommittedAddress(WebKitWebView* view);
  CommittedAddress(const CommittedAddress&) = delete;
  CommittedAddress& operator=(const CommittedAddress&) = delete;

  // Empty until the first load commits.
  const std::string& get() const { return address_; }

 private:
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

  std::string address_;
  SignalConnection load_changed_;
};

}  // namespace corvan::gtk
