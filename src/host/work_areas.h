#pragma once
// Whether a window that comes back to a saved place can be seen there.

#include <span>

#include "host/host.h"

namespace corvan::host {

// True when the window's rectangle overlaps the work area of some monitor, or when
// the host names no work areas (it cannot tell, so the saved place is trusted).
bool shown_on_some_work_area(const LogicalRect& window, std::span<const LogicalRect> work_areas);

}  // namespace corvan::host
