#pragma once
// A window's title names the host of its top page while that page is not on the site
// (host_rules/window_title.h), from the moment that page commits; back on the site it
// is the window's own title again.

#include <string_view>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace corvan::gtk {

// For the view's whole life; the view lives inside `window`. Sets the title now.
void attach_window_title(GtkWindow* window, WebKitWebView* view, std::string_view own_title,
                         std::string_view site_origin);

}  // namespace corvan::gtk
