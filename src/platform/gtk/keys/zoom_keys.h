#pragma once
// The zoom of every window's page: Ctrl+plus (also Ctrl+= and the keypad's plus)
// and Ctrl+wheel up zoom in, Ctrl+minus and Ctrl+wheel down zoom out, Ctrl+0 goes
// back to 100%, in the steps browsers use, from 50% to 300%. The whole page zooms
// (its CSS viewport narrows), not only its text.
//
// The page sees the keys first, as with the reload keys (reload_keys.h): only a key
// the page did not keep reaches the program. Ctrl+wheel is taken before the page:
// the web view hands a wheel event on only when the page neither kept it nor
// scrolled anything, so on any page that can scroll, Ctrl+wheel would scroll
// instead of zoom (measured on WebKitGTK 2.50).

#include <functional>
#include <optional>

#include <webkit2/webkit2.h>

#include "host_rules/zoom_steps.h"
#include "platform/gtk/keys/shortcut_key.h"

namespace corvan::gtk {

using host_rules::WheelZoom;
using host_rules::ZoomChange;

// The zoom change a key asks for, if any.
std::optional<ZoomChange> zoom_for_key(const ShortcutKey& key);

// Zooms the view on the zoom keys the page leaves and on Ctrl+wheel; `changed` runs
// after each change of the view's zoom (not when a step is already at its limit).
void attach_zoom_keys(WebKitWebView* view, std::function<void()> changed);

}  // namespace corvan::gtk
