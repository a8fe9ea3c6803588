/*
 * Tests a window's rectangle against the monitors' work areas in turn and stops at the first
 * overlap.
 */
#include "host/work_areas.h"

#include <algorithm>

namespace corvan::host {
namespace {

// The comparisons are strict, so rectangles that merely share an edge do not overlap.
bool overlaps(const LogicalRect& a, const LogicalRect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

}  // namespace

bool shown_on_some_work_area(const LogicalRect& window, std::span<const LogicalRect> work_areas) {
  if (work_areas.empty()) return true;
  return std::any_of(work_areas.begin(), work_areas.end(),
                     [&](const LogicalRect& area) { return overlaps(window, area); });
}

}  // namespace corvan::host
