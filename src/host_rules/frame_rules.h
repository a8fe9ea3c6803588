#pragma once
// What a frame of the site's page may do to the window. Pages of the site embed
// frames of other origins (chart and chat widgets, advertisements, a card issuer's
// 3-D Secure step). Such a frame moves only itself: a navigation of the window's top
// page that it started never loads in the window (the desktop's browser opens it when
// the user clicked, else nothing happens), and it saves no files. The site's own
// pages keep the link rule (link_policy.h).
//
// What WebKitGTK 2.50 tells of a navigation (measured; 2.52 not measured here):
// - At the navigation action: not the frame it is for, and not the frame that started
//   it, except through its request's Referer, which is the address (or, across
//   origins, the origin) of the document that started it: `top.location` set by a
//   frame carries the frame's. No Sec-Fetch-* header yet. A load of the program's own
//   carries no Referer.
// - At the response, before anything is shown or saved: whether it is the top page's
//   ("main frame main resource"), the same Referer (kept across redirects, so a chain
//   is its starter's), and Sec-Fetch-Dest ("document" or "iframe"), Sec-Fetch-Mode
//   and Sec-Fetch-Site (the starter against the address: "none" for the program's own
//   loads, "same-origin" only when the starter and every step had the address's
//   origin).
// A document may send no Referer (referrerpolicy="no-referrer", or https to http):
// where Sec-Fetch-Site does not settle it, the starter is unknown, and an unknown
// starter is treated as a frame of another origin.

#include <optional>
#include <string_view>

namespace corvan::host_rules {

// A request as the engine shows it.
struct StartedRequest {
  std::string_view uri;
  std::optional<std::string_view> referer;     // the Referer header, if sent
  std::optional<std::string_view> fetch_site;  // Sec-Fetch-Site, if sent
};

enum class Starter {
  program,       // the program's own load (no Referer, Sec-Fetch-Site "none")
  site,          // a document of the site origin
  shown_page,    // a document of the origin of the window's top page (one the site led to)
  other_origin,  // a document of any other origin: a frame
  unknown,       // nothing tells
};

// Who started a request, seen from a window whose top page is `shown_page` (its
// committed address; empty before the first).
Starter starter_of(const StartedRequest& request, std::string_view site_origin, std::string_view shown_page);

// Whether the starter may lead the window's top page: the program, the site, or the
// top page itself.
bool may_lead_the_window(Starter starter);

enum class TopPageLoad {
  load,             // it is shown in the window
  open_in_browser,  // not in the window: the desktop's browser opens `request.uri`
  refuse,           // nothing happens
};

// The top page's response, before it is shown. `user_gesture` is that of the
// navigation action (the last step of its chain); `posts_data` that its request
// carries a body, which the browser cannot be handed.
struct TopPageResponse {
  StartedRequest request;
  bool user_gesture = false;
  bool posts_data = false;
  std::string_view shown_page;
};

TopPageLoad top_page_load(const TopPageResponse& response, std::string_view site_origin);

// A navigation to an address that the engine shows with no network response (about:blank,
// about:srcdoc, any about: address) gets no response decision, and its action tells
// neither the frame it is for nor who started it (measured on WebKitGTK 2.50: no
// Referer, whoever started it, and the same action for `top.location = "about:srcdoc"`
// or about:blank set by a frame of another origin in its click, which commits at once
// and blanks the window, as for an iframe's srcdoc or about:blank; user gesture and
// navigation type "other" alike). Without a user gesture the engine itself refuses a
// frame's such navigation of the top page (no action comes). So one started while the
// user acted is refused, in whatever frame, whoever started it: the terminal never turns
// blank for a frame, at the cost of an about: page that a click loads into a frame (a
// click that builds a srcdoc frame shows it empty). A data: address does get a response
// decision (the top page's, with no Referer and no Sec-Fetch-Site: an unknown starter,
// refused by top_page_load); a frame's javascript: address for the top page gets no
// action at all (the engine refuses it).
bool may_navigate_without_response(std::string_view target, bool user_gesture);

// Whether a frame's own document that would be saved rather than shown (an attachment,
// a type the engine cannot show) may be saved: only one of the site origin that a
// document of the site asked for. A frame of another origin, or one the site pointed at
// another origin (an advertisement's attachment), saves nothing.
bool frame_document_may_download(const StartedRequest& request, std::string_view site_origin);

}  // namespace corvan::host_rules
