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

#include "platform/gtk/keys/shortcut_key.h"

namespace corvan::gtk {

enum class ZoomChange { in, out, reset };

// The zoom after a change: the next step above or below `current` (which need not
// be a step), kept within 50%..300%; 100% for reset.
double next_zoom(double current, ZoomChange change);

// A factor the view can take: within 50%..300%; 100% for one that is not finite.
double usable_zoom(double factor);

// The zoom change a key asks for, if any.
std::optional<ZoomChange> zoom_for_key(const ShortcutKey& key);

// Turns the wheel's movement with Ctrl held into zoom steps: one step per notch
// (a smooth delta of 1), so that a touchpad's small deltas add up to a step.
class WheelZoom {
 public:
  // delta_y: the wheel's movement, negative away from the user (zoom in).
  std::optional<ZoomChange> add(double delta_y);

 private:
  double pending_ = 0;
};

// Zooms the view on the zoom keys the page leaves and on Ctrl+wheel; `changed` runs
// after each change of the view's zoom (not when a step is already at its limit).
void attach_zoom_keys(WebKitWebView* view, std::function<void()> changed);

}  // namespace corvan::gtk
