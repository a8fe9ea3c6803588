#pragma once
// The one web context that every web view of the program shares: a persistent
// website data store under the user's data directory (cookies and site storage
// survive restarts), WebKit's sandbox for web content, and the local scheme.

#include <string>

#include <webkit2/webkit2.h>

#include "host/app_config.h"
#include "platform/gtk/glib/gobject_ptr.h"

namespace corvan::gtk {

struct WebDataDirectories {
  std::string data;   // $XDG_DATA_HOME/<bundle id>: site storage, cookies
  std::string cache;  // $XDG_CACHE_HOME/<bundle id>: the HTTP cache
};

WebDataDirectories web_data_directories(const AppConfig& config);

// Must be made before any web view exists, so that the sandbox applies to every
// web process. The config must outlive the context.
GObjectPtr<WebKitWebContext> make_web_context(const AppConfig& config);

}  // namespace corvan::gtk
