#pragma once
// Opening an address in the desktop's browser: the default handler of its scheme as
// GIO finds it (the user's mimeapps.list and the desktop files of the XDG data
// directories, as for x-scheme-handler/https). Where the program runs sandboxed
// (/.flatpak-info), GIO asks the OpenURI portal (org.freedesktop.portal.OpenURI)
// instead. The launch carries the display's launch context, so that the browser may
// take the focus. Nothing is reported: without a browser nothing happens.

#include <string_view>

#include <gdk/gdk.h>

namespace corvan::gtk {

// Only for http and https addresses: the caller has vetted the address.
void open_in_browser(GdkDisplay* display, std::string_view address);

}  // namespace corvan::gtk
