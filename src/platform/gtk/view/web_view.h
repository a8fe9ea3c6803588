#pragma once
// Making the web view of one window. A view made related to another (the main
// window's, where windows share a web process: rendering.h) shares its web process;
// without one it starts in the shared context. A view whose web process dies loads its page
// again, at most once every 10 seconds (a later crash waits for the rest of the
// interval), so a page that kills its process each time it loads does not spin; it
// comes back in its related view's process, as it was made. Where its
// navigations go and what its context menu offers are navigation_policy.h and
// link_menu.h.

#include <string_view>

#include <webkit2/webkit2.h>

namespace corvan::gtk {

struct WebViewParts {
  WebKitWebContext* context = nullptr;       // used when there is no related view
  WebKitWebView* related_view = nullptr;     // the main window's view, if shared
  WebKitUserContentManager* content_manager = nullptr;  // the view's own (page bridge)
  std::string_view user_agent;               // replaces the engine's own
  bool gpu_rendering = true;                 // false: paint in software, no GL layers
  std::string_view site_origin;              // where links stay and pages play sound
};

// A new, floating view (the window that packs it takes the reference).
WebKitWebView* make_web_view(const WebViewParts& parts);

}  // namespace corvan::gtk
