/*
 * Pins down the three parts of zoom handling: choosing the next step, bringing a given factor into
 * range, and turning wheel movement into step changes. The first two are called afresh for each
 * value, whereas the wheel test feeds one object a sequence in which the order of events matters.
 */
#include "host_rules/zoom_steps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace corvan::host_rules {
namespace {

struct StepCase {
  double current;
  ZoomChange change;
  double next;
};

TEST(NextZoom, WalksTheBrowserStepsWithinHalfToThreeTimes) {
  const StepCase cases[] = {
      // Every step up from 50% to 300%, and down again.
      {0.5, ZoomChange::in, 0.67},   {0.67, ZoomChange::in, 0.75}, {0.75, ZoomChange::in, 0.8},
      {0.8, ZoomChange::in, 0.9},    {0.9, ZoomChange::in, 1.0},   {1.0, ZoomChange::in, 1.1},
      {1.1, ZoomChange::in, 1.25},   {1.25, ZoomChange::in, 1.5},  {1.5, ZoomChange::in, 1.75},
      {1.75, ZoomChange::in, 2.0},   {2.0, ZoomChange::in, 2.5},   {2.5, ZoomChange::in, 3.0},
      {3.0, ZoomChange::out, 2.5},   {2.5, ZoomChange::out, 2.0},  {2.0, ZoomChange::out, 1.75},
      {1.75, ZoomChange::out, 1.5},  {1.5, ZoomChange::out, 1.25}, {1.25, ZoomChange::out, 1.1},
      {1.1, ZoomChange::out, 1.0},   {1.0, ZoomChange::out, 0.9},  {0.9, ZoomChange::out, 0.8},
      {0.8, ZoomChange::out, 0.75},  {0.75, ZoomChange::out, 0.67}, {0.67, ZoomChange::out, 0.5},
      // At the limits it stays.
      {3.0, ZoomChange::in, 3.0},    {0.5, ZoomChange::out, 0.5},
      // Between steps (a zoom saved by hand): to the next step in that direction.
      {1.3, ZoomChange::in, 1.5},    {1.3, ZoomChange::out, 1.25}, {0.51, ZoomChange::out, 0.5},
      {2.9, ZoomChange::in, 3.0},
      // A value that is a step but for rounding counts as that step.
      {1.1000000001, ZoomChange::in, 1.25}, {0.8999999999, ZoomChange::out, 0.8},
      // Back to 100% from anywhere.
      {0.5, ZoomChange::reset, 1.0}, {3.0, ZoomChange::reset, 1.0}, {1.0, ZoomChange::reset, 1.0},
  };
  for (const StepCase& c : cases) {
    // The comparison is exact, so next_zoom has to return the listed step itself and not a
    // computed value that is merely close to it.
    EXPECT_EQ(next_zoom(c.current, c.change), c.next)
        << c.current << " " << static_cast<int>(c.change);
  }
}

TEST(UsableZoom, KeepsTheViewWithinItsRange) {
  EXPECT_EQ(usable_zoom(1.25), 1.25);
  EXPECT_EQ(usable_zoom(0.1), 0.5);
  EXPECT_EQ(usable_zoom(10), 3.0);
  // Finite values are clamped to 0.5 or 3.0, but NaN and infinity fall back to 100%, so infinity
  // does not become the upper limit.
  EXPECT_EQ(usable_zoom(std::numeric_limits<double>::quiet_NaN()), 1.0);
  EXPECT_EQ(usable_zoom(std::numeric_limits<double>::infinity()), 1.0);
}

TEST(WheelZoom, OneStepPerNotchAndTouchpadDeltasAddUp) {
  WheelZoom wheel;
  EXPECT_EQ(wheel.add(-1), ZoomChange::in);
  EXPECT_EQ(wheel.add(1), ZoomChange::out);
  // The surplus of 3.5 is dropped: were 2.5 carried over, the next 0.4 would already give a step.
  // Three times 0.4 makes 1.2, which passes one notch.
  EXPECT_EQ(wheel.add(3.5), ZoomChange::out) << "one step per event";
  EXPECT_EQ(wheel.add(0.4), std::nullopt);
  EXPECT_EQ(wheel.add(0.4), std::nullopt);
  EXPECT_EQ(wheel.add(0.4), ZoomChange::out);
  EXPECT_EQ(wheel.add(0.6), std::nullopt);
  // Had the 0.6 been kept, this event would bring the sum to 0 and the next only to -0.6. Starting
  // afresh gives -0.6, then -1.2, hence a step in.
  EXPECT_EQ(wheel.add(-0.6), std::nullopt) << "a turn the other way starts afresh";
  EXPECT_EQ(wheel.add(-0.6), ZoomChange::in);
  EXPECT_EQ(wheel.add(0), std::nullopt);
  // A NaN must not enter the running sum, since adding to NaN stays NaN and the full notch below
  // would then yield nothing.
  EXPECT_EQ(wheel.add(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
  EXPECT_EQ(wheel.add(-1), ZoomChange::in);
}

}  // namespace
}  // namespace corvan::host_rules
