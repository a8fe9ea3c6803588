#pragma once
// Keeps pop-out records in step with their windows: moves and resizes store the
// geometry in logical pixels, a change of page zoom stores the zoom, a close request
// removes the record.

#include "host/host.h"
#include "popouts/popout_windows.h"

namespace corvan::popouts {

// Called on the main thread for every window event of every window; acts only on
// windows whose label begins with "popout-" (the key is the rest, unchecked).
void on_popout_window_event(PopoutContext& context, const host::WindowEvent& event);

}  // namespace corvan::popouts
