#include "host_rules/browser_starts.h"

#include <gtest/gtest.h>

namespace corvan::host_rules {
namespace {

using std::chrono::seconds;
constexpr BrowserStarts::Clock::time_point kStart{seconds(1000)};

TEST(BrowserStarts, OneStartPerActOfTheUser) {
  BrowserStarts starts;
  EXPECT_FALSE(starts.may_start(kStart)) << "no act yet: a page on its own starts nothing";
  starts.user_acted();
  EXPECT_TRUE(starts.may_start(kStart));
  for (int i = 0; i < 40; ++i) EXPECT_FALSE(starts.may_start(kStart)) << "the same click, request " << i;
  starts.user_acted();
  starts.user_acted();  // two presses before the next request still give one start
  EXPECT_TRUE(starts.may_start(kStart + seconds(1)));
  EXPECT_FALSE(starts.may_start(kStart + seconds(1)));
}

TEST(BrowserStarts, AFewAMinuteWhateverTheUserDoes) {
  BrowserStarts starts;
  for (int i = 0; i < BrowserStarts::kStartsPerMinute; ++i) {
    starts.user_acted();
    EXPECT_TRUE(starts.may_start(kStart + seconds(i))) << i;
  }
  starts.user_acted();
  EXPECT_FALSE(starts.may_start(kStart + seconds(59))) << "one more within the minute";
  // The act is not used up by a refusal: once the first start is a minute old, it counts.
  EXPECT_TRUE(starts.may_start(kStart + seconds(60)));
  starts.user_acted();
  EXPECT_FALSE(starts.may_start(kStart + seconds(60)));
  EXPECT_TRUE(starts.may_start(kStart + seconds(61)));
}

}  // namespace
}  // namespace corvan::host_rules
