/*
 * Finds a corner for a new window by stepping from the centred place until no standing corner is
 * near.
 */
#include "host_rules/window_cascade.h"

#include <algorithm>
#include <cmath>

namespace corvan::host_rules {
namespace {

// The comparison is strict: a corner exactly 16 pixels away on either axis does not block the
// place.
bool someone_stands_at(host::LogicalPoint place, std::span<const host::LogicalPoint> standing) {
  return std::any_of(standing.begin(), standing.end(), [&](const host::LogicalPoint& corner) {
    return std::abs(corner.x - place.x) < kCascadeStep / 2 &&
           std::abs(corner.y - place.y) < kCascadeStep / 2;
  });
}

}  // namespace

host::LogicalPoint cascaded_position(host::LogicalPoint centred, const host::LogicalRect& size,
                                     std::span<const host::LogicalPoint> standing,
                                     const std::optional<host::LogicalRect>& work_area) {
  host::LogicalPoint place = centred;
  // Each window blocks at most one place on the way, so this many steps find a free one.
  for (std::size_t step = 0; step < standing.size(); ++step) {
    if (!someone_stands_at(place, standing)) return place;
    host::LogicalPoint next{place.x + kCascadeStep, place.y + kCascadeStep};
    // Only steps are tested against the edges; a free centred place is returned even if the window
    // overflows the area there.
    if (work_area && (next.x + size.width > work_area->x + work_area->width ||
                      next.y + size.height > work_area->y + work_area->height)) {
      next = {work_area->x, work_area->y};
    }
    place = next;
  }
  // With no standing windows the loop never runs, and this is the centred place.
  return place;
}

}  // namespace corvan::host_rules
