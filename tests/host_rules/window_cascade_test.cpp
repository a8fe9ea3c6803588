#include "host_rules/window_cascade.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace corvan::host_rules {
namespace {

struct CascadeCase {
  const char* name;
  host::LogicalPoint centred;
  std::vector<host::LogicalPoint> standing;
  std::optional<host::LogicalRect> work_area;
  host::LogicalPoint place;
};

// A 520x380 window centred on a 2560x1600 screen stands at 1020,610.
constexpr host::LogicalPoint kCentre{1020, 610};
constexpr host::LogicalRect kSize{0, 0, 520, 380};
constexpr host::LogicalRect kScreen{0, 0, 2560, 1600};

TEST(CascadedPosition, OpensCentredUnlessAWindowStandsThereThenStepsDownAndRight) {
  const CascadeCase cases[] = {
      {"nothing_else_open", kCentre, {}, kScreen, kCentre},
      // The main window, centred too but larger, has its corner elsewhere.
      {"others_elsewhere", kCentre, {{0, 0}, {560, 350}, {1100, 610}}, kScreen, kCentre},
      {"one_in_the_middle", kCentre, {kCentre}, kScreen, {1052, 642}},
      {"two_cascaded_already", kCentre, {kCentre, {1052, 642}}, kScreen, {1084, 674}},
      // Whatever order they opened in: the first free place on the way.
      {"a_gap_on_the_way", kCentre, {{1084, 674}, kCentre}, kScreen, {1052, 642}},
      // The window manager may place a frame a pixel or two off the request.
      {"a_few_pixels_off", kCentre, {{1021, 611}}, kScreen, {1052, 642}},
      {"half_a_step_off_is_elsewhere", kCentre, {{1036, 610}}, kScreen, kCentre},
      // A step past the bottom or right edge starts again at the work area's corner.
      {"past_the_bottom", {2000, 1200}, {{2000, 1200}}, kScreen, {0, 0}},
      {"past_the_right", {2030, 100}, {{2030, 100}}, kScreen, {0, 0}},
      {"corner_taken_too", {2000, 1200}, {{2000, 1200}, {0, 0}}, kScreen, {32, 32}},
      {"work_area_below_a_panel", {1800, 1190}, {{1800, 1190}}, host::LogicalRect{0, 40, 2560, 1560},
       {0, 40}},
      {"exactly_at_the_edge", {2008, 1188}, {{2008, 1188}}, kScreen, {2040, 1220}},
      // Without a work area there is no edge.
      {"no_work_area", {2000, 1200}, {{2000, 1200}}, std::nullopt, {2032, 1232}},
  };
  for (const CascadeCase& c : cases) {
    const host::LogicalPoint place = cascaded_position(c.centred, kSize, c.standing, c.work_area);
    EXPECT_EQ(place.x, c.place.x) << c.name;
    EXPECT_EQ(place.y, c.place.y) << c.name;
  }
}

TEST(CascadedPosition, EndsWhenTheCascadeComesRoundToTakenPlaces) {
  // A work area so small that the steps go round three places, all taken.
  const host::LogicalRect area{0, 0, 600, 450};
  const std::vector<host::LogicalPoint> standing = {{0, 0}, {32, 32}, {64, 64}, {0, 0}, {32, 32}};
  const host::LogicalPoint place = cascaded_position({0, 0}, kSize, standing, area);
  EXPECT_TRUE((place.x == 0 || place.x == 32 || place.x == 64) && place.x == place.y)
      << place.x << "," << place.y;
}

}  // namespace
}  // namespace corvan::host_rules
