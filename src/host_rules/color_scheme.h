#pragma once
// The desktop's choice between a dark and a light style, as the freedesktop.org
// settings portal publishes it (org.freedesktop.appearance, key "color-scheme"; GNOME
// and KDE Plasma set it): 0 no preference, 1 dark, 2 light. The site's pages see the
// result as `prefers-color-scheme`.

#include <cstdint>
#include <optional>

namespace corvan::host_rules {

// Whether pages get the dark style (true) or the light one (false) by the desktop's
// choice; nothing where the desktop has none (no portal, no answer, no preference, a
// value no portal defines): the toolkit's own setting then decides, as without a portal.
std::optional<bool> dark_style_from_color_scheme(std::optional<std::int64_t> color_scheme);

}  // namespace corvan::host_rules
