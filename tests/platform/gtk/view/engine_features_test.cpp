#include "platform/gtk/view/engine_features.h"

#include <string>

#include <gtest/gtest.h>

namespace corvan::gtk {
namespace {

// The engine still names the switch that the program turns off for every view (the
// settings themselves need a display: the end-to-end tests see its effect). A later
// engine that renamed it would quietly throttle minimized windows' timers again.
TEST(EngineFeatures, TheEngineNamesTheHiddenPageTimerSwitch) {
  const FeaturePtr feature = engine_feature(kHiddenPageTimerThrottling);
  ASSERT_TRUE(feature) << "the engine no longer names " << kHiddenPageTimerThrottling;
  EXPECT_EQ(webkit_feature_get_identifier(feature.get()), std::string(kHiddenPageTimerThrottling));
  // On by default (measured on 2.50): the reason the program turns it off.
  EXPECT_TRUE(webkit_feature_get_default_value(feature.get()));
}

TEST(EngineFeatures, OnlyTheExactIdentifierIsFound) {
  for (const std::string identifier : {"", "hiddenpagedomtimerthrottling", "HiddenPageDOMTimerThrottlingX",
                                       "HiddenPageDOMTimer", " HiddenPageDOMTimerThrottling"}) {
    SCOPED_TRACE(identifier);
    EXPECT_FALSE(engine_feature(identifier));
  }
}

}  // namespace
}  // namespace corvan::gtk
