#pragma once
// The desktop's browser, started for a view's pages within the window's budget
// (host_rules/browser_starts.h): once per act of the user on the window, a few a
// minute. The acts are the view's button and key presses, which GTK hands the view
// before the page sees them. (The context menu's "Open Link in Browser" is the user's
// own pick, not a page's request: it opens the browser itself, system_browser.h.)

#include <string_view>

#include <webkit2/webkit2.h>

namespace corvan::gtk {

// For the view's whole life.
void attach_browser_starts(WebKitWebView* view);

// Opens an http or https `address` in the desktop's browser if the view's budget
// allows; nothing happens otherwise. The caller has vetted the address.
void start_browser_for(WebKitWebView* view, std::string_view address);

}  // namespace corvan::gtk
