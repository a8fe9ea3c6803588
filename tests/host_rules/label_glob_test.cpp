/*
 * Runs label_matches over a table of patterns and labels and compares each verdict with the
 * expected one. The whole label has to match, letter case included, and a star may stand for
 * nothing at all.
 */
#include "host_rules/label_glob.h"

#include <gtest/gtest.h>

namespace corvan::host_rules {
namespace {

struct GlobCase {
  const char* pattern;
  const char* label;
  bool matches;
};

TEST(LabelGlob, MatchesExactlyWithStarForAnyRun) {
  // In abcbc the second star has to take "cb" so that the last c ends the label; stopping at the
  // first c would leave "bc" over.
  const GlobCase cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "mainx", false},
      {"main", "xmain", false},
      {"main", "main ", false},
      {"main", "", false},
      {"popout-*", "popout-", true},
      {"popout-*", "popout-a", true},
      {"popout-*", "popout-a-b_c", true},
      {"popout-*", "popout-*", true},
      {"popout-*", "popout", false},
      {"popout-*", "popoutx", false},
      {"popout-*", "Popout-a", false},
      {"popout-*", "xpopout-a", false},
      {"*", "", true},
      {"*", "anything", true},
      {"", "", true},
      {"", "a", false},
      {"a*b*c", "abc", true},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "abcb", false},
      {"a*b*c", "abcbc", true},
      {"*-end", "start-end-end", true},
      {"**", "x", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(label_matches(c.pattern, c.label), c.matches)
        << "pattern \"" << c.pattern << "\" label \"" << c.label << "\"";
  }
}

}  // namespace
}  // namespace corvan::host_rules
