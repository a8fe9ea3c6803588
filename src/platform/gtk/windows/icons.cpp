/*
 * Decodes PNG bytes into a pixbuf, derives from it the sizes a window icon is offered in, and
 * hands the set to GTK. A failed decode travels on as null, then as an empty icon, which the last
 * step ignores, so callers need no check in between.
 */
#include "platform/gtk/windows/icons.h"

#include <algorithm>
#include <array>
#include <memory>

namespace corvan::gtk {

GObjectPtr<GdkPixbuf> pixbuf_from_png(std::span<const std::uint8_t> png) {
  if (png.empty()) return nullptr;
  auto loader = adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader) return nullptr;
  const bool written = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr);
  // Always closed, also after a failed write, so the loader does not complain.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
  if (!written || !closed) return nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  // The loader owns its pixbuf, so a reference of our own is taken before the loader goes at
  // return.
  return pixbuf ? retain(pixbuf) : nullptr;
}

WindowIcon window_icon_from_png(std::span<const std::uint8_t> png) {
  WindowIcon icon;
  const auto image = pixbuf_from_png(png);
  if (!image) return icon;
  const int width = gdk_pixbuf_get_width(image.get());
  const int height = gdk_pixbuf_get_height(image.get());
  const int side = std::max(width, height);
  constexpr std::array<int, 6> kSides{16, 32, 48, 64, 128, kLargestIconSide};
  for (const int target : kSides) {
    if (target > side) break;
    if (target == side) {
      icon.push_back(retain(image.get()));
      continue;
    }
    // Dividing by the longer side keeps the proportions: 200 × 100 at target 48 becomes 48 × 24.
    // The floor of 1 matters for thin images: 200 × 2 at target 16 would round down to height 0,
    // which cannot be scaled to.
    const int scaled_width = std::max(1, width * target / side);
    const int scaled_height = std::max(1, height * target / side);
    if (auto scaled = adopt(gdk_pixbuf_scale_simple(image.get(), scaled_width, scaled_height,
                                                    GDK_INTERP_HYPER))) {
      icon.push_back(std::move(scaled));
    }
  }
  // An image smaller than every offered size, or of a size between them, is
  // offered as it is too.
  if (side <= kLargestIconSide &&
      std::find(kSides.begin(), kSides.end(), side) == kSides.end()) {
    icon.push_back(retain(image.get()));
  }
  return icon;
}

void apply_window_icon(const WindowIcon& icon, std::span<GtkWindow* const> windows) {
  if (icon.empty()) return;
  GList* list = nullptr;
  for (const auto& image : icon) list = g_list_append(list, image.get());
  // Frees the list's cells only; the pictures stay owned by `icon`, and GTK takes its own
  // references.
  const std::unique_ptr<GList, void (*)(GList*)> owned(list, &g_list_free);
  gtk_window_set_default_icon_list(list);
  for (GtkWindow* window : windows) gtk_window_set_icon_list(window, list);
}

}  // namespace corvan::gtk
