#pragma once
// What a view's navigations and new-window requests do (host_rules/link_policy.h):
// stay, open in the desktop's browser (system_browser.h), or nothing. The program
// builds no window for a page: window.open always returns null. A frame of another
// origin moves only itself (host_rules/frame_rules.h). Pages of the site
// play sound without waiting for a click; a page of another origin shown in the
// window keeps the engine's rule and may not download.
//
// What the engine tells, measured on WebKitGTK 2.50 ("decide-policy" unless said):
// - A link clicked in the page: NAVIGATION_ACTION, type LINK_CLICKED, user gesture,
//   mouse button 1, no frame name. A middle click, and a click with Ctrl or Shift
//   held, ask the same, with mouse button 2 or those modifiers: the engine opens no
//   new window for them by itself. A link in a frame (of any origin), one with
//   target="_top" and one into a named frame give the same decision: which frame
//   navigates is not told. A link with a download attribute asks the same way (a
//   blob: one without an HTTP method); once used it becomes a download at once.
// - target="_blank", or a name no frame has: NEW_WINDOW_ACTION, LINK_CLICKED, user
//   gesture, the frame name ("_blank"). Ignored, nothing follows: no "create".
// - window.open from a click: no decision; "create" with type OTHER, user gesture, no
//   frame name. Without a gesture neither comes and window.open gives null (the
//   engine's own blocking); nor does target="_blank" to a file: address.
// - The context menu of a link holds OPEN_LINK, OPEN_LINK_IN_NEW_WINDOW,
//   DOWNLOAD_LINK_TO_DISK and COPY_LINK_TO_CLIPBOARD. "Open Link in New Window" comes
//   as "create" with type OTHER and no gesture; "Open Link" as NAVIGATION_ACTION,
//   LINK_CLICKED, no gesture, mouse button 3 (link_menu.h edits that menu).
// - Script: a location change is NAVIGATION_ACTION, type OTHER, with a gesture when
//   made in a click handler; a form is FORM_SUBMITTED (its request's method says
//   POST). A script's click() on a link is LINK_CLICKED, with a gesture only inside
//   a user's action (a timer started by a click still counts).
// - A server's redirect asks again: the same type and gesture, is_redirect set.
// - A frame of another site may change the top page's location only within a user
//   gesture (otherwise the engine throws SecurityError); one of the same site (another
//   port of the host) may without: OTHER, like the page's own script.
// - Which frame a navigation is for is told only at its response
//   (is_main_frame_main_resource, and Sec-Fetch-Dest "document" or "iframe"). Which
//   document started it is told by the request's Referer, at the action and at the
//   response (kept across redirects); the action carries no Sec-Fetch-* header, the
//   response's request does (frame_rules.h). So a navigation that a frame of another
//   origin started goes on until its response: a frame's stays in the frame, the top
//   page's is ignored there (the window keeps its page; the browser opens it if the
//   action had a gesture). The response comes before anything is shown or saved.
//   Not needed, so not used: a user script in every frame (INJECT_ALL_FRAMES, in a
//   script world of its own) reaches a message handler of that world and can tell the
//   origin of the frame the user clicked in; the web process extension API would
//   name frames too, at the cost of a library loaded into the web process.
// - Sound, by default (2.52 too): audio.play() is refused with NotAllowedError and a new
//   AudioContext stays "suspended" until the page has had a click. A top page's
//   navigation used with the website policy autoplay=ALLOW plays at once, and a new
//   AudioContext turns "running" by itself. Frames follow the top page's policy (a
//   policy given to a frame's decision is ignored), and across a redirect the last
//   decision's policy counts.
// - A response that is not shown (an attachment, or a type the engine cannot show)
//   comes as a RESPONSE decision before the engine makes a download of it; a frame's
//   only when it is the site's own.
// - The browser starts within the window's budget (browser_starts.h).

#include <string_view>

#include <webkit2/webkit2.h>

namespace corvan::gtk {

// For the view's whole life; site_origin is copied.
void attach_navigation_policy(WebKitWebView* view, std::string_view site_origin);

}  // namespace corvan::gtk
