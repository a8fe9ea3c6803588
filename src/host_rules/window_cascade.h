#pragma once
// Where a new window without a saved place opens: centred, unless a window of the
// program already stands there; then a step down and right from it, as often as
// needed, as window managers cascade new windows, so that every new window is seen.

#include <optional>
#include <span>

#include "host/host.h"

namespace corvan::host_rules {

// About a title bar's height, in logical pixels.
inline constexpr double kCascadeStep = 32;

// `centred` is the new window's top-left when centred, `size` its size (only its
// width and height are read), `standing` the top-left corners of the program's
// windows. A window stands at a place when its corner lies within half a step of
// it on both axes. A step that would take the window past the right or bottom edge
// of `work_area` starts again at the area's top-left corner.
host::LogicalPoint cascaded_position(host::LogicalPoint centred, const host::LogicalRect& size,
                                     std::span<const host::LogicalPoint> standing,
                                     const std::optional<host::LogicalRect>& work_area);

}  // namespace corvan::host_rules
