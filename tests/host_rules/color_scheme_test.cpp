#include "host_rules/color_scheme.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace corvan::host_rules {
namespace {

TEST(ColorScheme, OnlyDarkAndLightOverrideTheToolkitsOwnSetting) {
  struct Case {
    std::optional<std::int64_t> color_scheme;
    std::optional<bool> dark;
  };
  const std::vector<Case> cases{
      {std::nullopt, std::nullopt},  // no portal, or no answer
      {0, std::nullopt},             // no preference
      {1, true},
      {2, false},
      {3, std::nullopt},  // not defined by the portal
      {-1, std::nullopt},
      {INT64_C(0x100000001), std::nullopt},  // 1 in the low 32 bits only
      {INT64_C(0x100000002), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.color_scheme ? std::to_string(*c.color_scheme) : "none");
    EXPECT_EQ(dark_style_from_color_scheme(c.color_scheme), c.dark);
  }
}

}  // namespace
}  // namespace corvan::host_rules
