#pragma once
// The steps of a page's zoom, as browsers take them, from 50% to 300%: what a zoom key
// or a notch of Ctrl+wheel changes the zoom to.

#include <optional>

namespace corvan::host_rules {

enum class ZoomChange { in, out, reset };

// The zoom after a change: the next step above or below `current` (which need not
// be a step), kept within 50%..300%; 100% for reset.
double next_zoom(double current, ZoomChange change);

// A factor the view can take: within 50%..300%; 100% for one that is not finite.
double usable_zoom(double factor);

// Turns the wheel's movement with Ctrl held into zoom steps: one step per notch
// (a smooth delta of 1), so that a touchpad's small deltas add up to a step.
class WheelZoom {
 public:
  // delta_y: the wheel's movement, negative away from the user (zoom in).
  std::optional<ZoomChange> add(double delta_y);

 private:
  double pending_ = 0;
};

}  // namespace corvan::host_rules
