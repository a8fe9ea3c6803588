#pragma once
// The program's icon on Linux: the default icon of every window, which the task bar
// and window switcher show.

#include <cstdint>
#include <span>
#include <vector>

#include <gtk/gtk.h>

#include "platform/gtk/glib/gobject_ptr.h"

namespace corvan::gtk {

// One picture at the sizes a window icon is offered in.
using WindowIcon = std::vector<GObjectPtr<GdkPixbuf>>;

// The largest side offered. X11 carries all sizes in one property of at most 256 Ki
// 32-bit values (GDK drops larger icons without a word): a 512 × 512 image alone
// would not fit.
inline constexpr int kLargestIconSide = 256;

// nullptr when the bytes do not decode as an image.
GObjectPtr<GdkPixbuf> pixbuf_from_png(std::span<const std::uint8_t> png);

// The image scaled down to the usual icon sizes up to kLargestIconSide (never up),
// smallest first; empty when the bytes are no image.
WindowIcon window_icon_from_png(std::span<const std::uint8_t> png);

// Makes the icon the default of windows made later and sets it on each window
// given. An empty icon changes nothing.
void apply_window_icon(const WindowIcon& icon, std::span<GtkWindow* const> windows);

}  // namespace corvan::gtk
