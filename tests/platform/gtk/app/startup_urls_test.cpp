/*
 * Checks which launch arguments startup_urls returns: those after the program name that have the
 * given scheme, in upper or lower case, unchanged and in their order.
 */
#include "platform/gtk/app/startup_urls.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace corvan::gtk {
namespace {

TEST(StartupUrls, KeepsAbsoluteUrlsOfTheSchemeInOrder) {
  const std::vector<std::string> arguments{
      "corvan://auth?code=1",  // argument 0 is the program, whatever it looks like
      "corvan://auth?code=2",
      "--verbose",
      "https://exchange.example/",
      "CORVAN://auth?code=3",
      "corvan:no-slashes",
      "corvanx://auth",
      "/home/user/file",
      "",
      "corvan://auth?code=4#frag",
  };
  EXPECT_EQ(startup_urls(arguments, "corvan"),
            (std::vector<std::string>{"corvan://auth?code=2", "CORVAN://auth?code=3",
                                      "corvan:no-slashes", "corvan://auth?code=4#frag"}));
}

TEST(StartupUrls, NoArgumentsGiveNoUrls) {
  // Skipping argument 0 must also work when there is none.
  EXPECT_TRUE(startup_urls({}, "corvan").empty());
  EXPECT_TRUE(startup_urls(std::vector<std::string>{"/usr/bin/corvan-exchange"}, "corvan").empty());
}

}  // namespace
}  // namespace corvan::gtk
