#pragma once
// The context menu of a view's pages, as host_rules/link_menu.h decides it: no item
// that opens a new window (the program builds none: measured on WebKitGTK 2.50, the
// engine's "Open Link in New Window" does nothing), "Open Link" and "Download Linked
// File" only for links on the site, and "Open Link in Browser" for web links, in the
// place of "Open Link in New Window".

#include <string_view>

#include <webkit2/webkit2.h>

namespace corvan::gtk {

// For the view's whole life; site_origin is copied.
void attach_link_menu(WebKitWebView* view, std::string_view site_origin);

}  // namespace corvan::gtk
