#include "host_rules/zoom_steps.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "host/host.h"

namespace corvan::host_rules {
namespace {

constexpr std::array<double, 13> kSteps = {0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                           1.25, 1.5, 1.75, 2.0, 2.5, 3.0};
// A zoom this close to a step counts as that step.
constexpr double kSameStep = 1e-6;

}  // namespace

double next_zoom(double current, ZoomChange change) {
  switch (change) {
    case ZoomChange::reset:
      return 1.0;
    case ZoomChange::in: {
      const auto above = std::find_if(kSteps.begin(), kSteps.end(),
                                      [&](double step) { return step > current + kSameStep; });
      return above == kSteps.end() ? kSteps.back() : *above;
    }
    case ZoomChange::out: {
      const auto below = std::find_if(kSteps.rbegin(), kSteps.rend(),
                                      [&](double step) { return step < current - kSameStep; });
      return below == kSteps.rend() ? kSteps.front() : *below;
    }
  }
  return current;
}

double usable_zoom(double factor) {
  return std::isfinite(factor) ? std::clamp(factor, host::kMinZoom, host::kMaxZoom) : 1.0;
}

std::optional<ZoomChange> WheelZoom::add(double delta_y) {
  if (!std::isfinite(delta_y) || delta_y == 0) return std::nullopt;
  // A turn the other way starts afresh.
  if ((delta_y < 0) != (pending_ < 0)) pending_ = 0;
  pending_ += delta_y;
  if (std::abs(pending_) < 1) return std::nullopt;
  const ZoomChange change = pending_ < 0 ? ZoomChange::in : ZoomChange::out;
  pending_ = 0;  // one step per event, however far a fast wheel went
  return change;
}

}  // namespace corvan::host_rules
