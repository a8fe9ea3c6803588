#pragma once
// Where a navigation or a new-window request of a page goes: it stays in its window,
// the desktop's browser opens it, or nothing happens. The program shows the site;
// a link the user follows out of it belongs in the browser, where the address bar
// and the way back are, and never replaces the terminal in a window that has
// neither. What the site's own script and server do (location changes, form posts,
// redirects, as in a sign-in or a payment that passes through another origin) stays
// in the window. The program builds no window for a page, so a new-window request
// goes to the browser or nowhere.

#include <string_view>

namespace corvan::host_rules {

// What the engine asks for.
enum class RequestKind {
  same_window,  // the navigation of a frame of the window
  new_window,   // target="_blank" (or a frame name nobody has), window.open
};

// What started it, as the engine tells.
enum class NavigationCause {
  link_click,  // a link followed by a click, a key or the menu
  form,        // a form submitted or submitted again
  other,       // script, reload, history, the program itself
};

struct NavigationRequest {
  RequestKind kind = RequestKind::same_window;
  NavigationCause cause = NavigationCause::other;
  bool user_gesture = false;  // started while the user acted on the page
  bool redirect = false;      // the server's answer to an earlier request of this navigation
  bool posts_data = false;    // the request carries a body (a form posted with POST)
  // A link followed the way that asks a browser for a new tab or window: the middle
  // button, or Ctrl or Shift held (the engine asks for the same window).
  bool asks_new_window = false;
  std::string_view target;      // the address asked for
  std::string_view shown_page;  // the committed address of the window's page; empty before any
};

enum class Route {
  stay,             // the engine goes on as it would
  open_in_browser,  // not in the window: the desktop's browser opens `target`
  refuse,           // nothing happens
};

// The engine does not tell, when it asks, which frame a navigation is for (measured on
// WebKitGTK 2.50: a link in a frame of another origin, one into a named frame and one
// of the top page give the same request), so every link of the site's pages counts as
// one of the top page. Navigations that a frame of another origin started are judged
// at their response instead (frame_rules.h).
//
// A new window: the browser opens an http or https address asked for while the user
// acted, unless it posts data (the browser cannot be handed a body); everything else
// is refused (no gesture: the engine's own rule; file, data, javascript, blob, the
// program's schemes and unknown ones).
// The same window: a link that the user follows stays when it leads to the site
// origin, or to the origin of the page the window shows (a step within the page the
// site led the window to); else the browser opens it if it is http or https, and
// nothing happens for any other scheme (mailto and the like would replace the page
// with an error). One followed so as to ask for a new window counts as one.
// Everything else stays: redirects, form posts, script, history.
Route route_of(const NavigationRequest& request, std::string_view site_origin);

// Whether `address` lies on the site origin (same origin, blob: addresses by the
// origin inside them). Any address that does not parse is not.
bool on_site(std::string_view address, std::string_view site_origin);

// Whether `address` is an http or https address, which the desktop's browser opens.
bool is_web_address(std::string_view address);

}  // namespace corvan::host_rules
