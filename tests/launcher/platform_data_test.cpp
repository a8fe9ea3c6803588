#include "launcher/platform_data.h"

#include <gtest/gtest.h>

namespace corvan::launcher {
namespace {

TEST(PlatformData, TakesWhatTheEnvironmentGivesAndLeavesOutWhatABusStringCannotCarry) {
  struct Case {
    const char* cwd;
    const char* startup_id;
    const char* token;
    std::optional<std::string> expected_cwd;
    std::optional<std::string> expected_startup_id;
    std::optional<std::string> expected_token;
  };
  const Case cases[] = {
      {"/home/u", "launcher-1_TIME42", "tok", "/home/u", "launcher-1_TIME42", "tok"},
      // Unknown directory, variables unset or empty: nothing.
      {"", nullptr, nullptr, std::nullopt, std::nullopt, std::nullopt},
      {"/", "", "", "/", std::nullopt, std::nullopt},
      // The directory is bytes and goes as they are; a token must be UTF-8.
      {"/d\xff", "id\xff", "t\xc3\xa9", "/d\xff", std::nullopt, "t\xc3\xa9"},
      {"/d", "\xed\xa0\x80", "\xc0\xaf", "/d", std::nullopt, std::nullopt},  // surrogate, overlong
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cwd);
    const PlatformData data = platform_data(c.cwd, c.startup_id, c.token);
    EXPECT_EQ(data.cwd, c.expected_cwd);
    EXPECT_EQ(data.desktop_startup_id, c.expected_startup_id);
    EXPECT_EQ(data.activation_token, c.expected_token);
  }
}

}  // namespace
}  // namespace corvan::launcher
