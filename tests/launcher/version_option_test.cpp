/*
 * Runs asks_for_version over a table of argument lists and compares the answers with the expected
 * ones. It is true only for a program name, with or without a directory, followed by exactly
 * "--version"; an empty list, a null argument, another spelling or a further argument gives false.
 */
#include "launcher/version_option.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace corvan::launcher {
namespace {

TEST(VersionOption, OnlyTheOptionAloneAsksForTheVersion) {
  struct Case {
    std::vector<const char*> arguments;
    bool asks;
  };
  const Case cases[] = {
      {{"corvan-exchange", "--version"}, true},
      {{"/usr/bin/corvan-exchange", "--version"}, true},
      {{"corvan-exchange"}, false},
      {{}, false},
      // With more, the launch is the program's: a URL beside it still reaches it.
      {{"corvan-exchange", "--version", "corvan://auth?code=a"}, false},
      {{"corvan-exchange", "corvan://auth?code=a", "--version"}, false},
      // Nothing but the exact spelling.
      {{"corvan-exchange", "-version"}, false},
      {{"corvan-exchange", "--Version"}, false},
      {{"corvan-exchange", "--version="}, false},
      {{"corvan-exchange", "-v"}, false},
      {{"corvan-exchange", ""}, false},
      {{"corvan-exchange", nullptr}, false},
  };
  for (const auto& c : cases) {
    std::string shown;
    // Appending a null pointer to a std::string is undefined, so a null argument is shown as "
    // (null)".
    for (const char* argument : c.arguments) shown += argument ? std::string(" ") + argument : " (null)";
    SCOPED_TRACE(shown);
    EXPECT_EQ(asks_for_version(c.arguments), c.asks);
  }
}

}  // namespace
}  // namespace corvan::launcher
