/*
 * Checks the plain rules behind pop-outs, which need no host or file: which keys are valid, how a
 * key becomes a window label and back, and which paths on an origin count as pop-out pages. Tables
 * of cases sit on both sides of each limit.
 */
#include <gtest/gtest.h>

#include <string>

#include "popouts/popout_key.h"
#include "popouts/popout_page.h"

namespace corvan::popouts {
namespace {

struct KeyCase {
  std::string key;
  bool valid;
};

class PopoutKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(PopoutKeyTest, LettersDigitsDashUnderscoreUpTo80Bytes) {
  EXPECT_EQ(is_valid_popout_key(GetParam().key), GetParam().valid) << GetParam().key;
}

// The limit is in bytes: 80 pass and 81 do not, and letters outside ASCII are refused. The key
// with a zero byte is built with an explicit length; without it the string would end at the zero
// and become the valid key "a".
INSTANTIATE_TEST_SUITE_P(
    Cases, PopoutKeyTest,
    ::testing::Values(KeyCase{"a", true}, KeyCase{std::string(80, 'k'), true},
                      KeyCase{"", false}, KeyCase{std::string(81, 'k'), false},
                      KeyCase{"Chart_1-BTC", true}, KeyCase{"-_", true}, KeyCase{"0", true},
                      KeyCase{"a.b", false}, KeyCase{"a b", false}, KeyCase{"a/b", false},
                      KeyCase{"*", false}, KeyCase{"caf\xc3\xa9", false}, KeyCase{"\xd0\x96", false},
                      KeyCase{std::string("a\0b", 3), false}, KeyCase{"a\n", false},
                      KeyCase{"a+b", false}, KeyCase{"a%20", false}));

TEST(PopoutLabel, PrefixAndKeyBehindIt) {
  EXPECT_EQ(popout_label("chart"), "popout-chart");
  EXPECT_EQ(popout_key_of_label("popout-chart"), std::optional<std::string_view>("chart"));
  // The bare prefix gives an empty key, not "no key". Validity is a separate question, and
  // is_valid_popout_key refuses the empty one.
  EXPECT_EQ(popout_key_of_label("popout-"), std::optional<std::string_view>(""));
  EXPECT_FALSE(popout_key_of_label("popout").has_value());
  EXPECT_FALSE(popout_key_of_label("Popout-a").has_value());
  EXPECT_FALSE(popout_key_of_label("main").has_value());
}

struct PathCase {
  const char* name;
  std::string origin;
  std::string path;
  std::optional<std::string> url;  // nullopt: not a pop-out page path
};

class PopoutPageTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(PopoutPageTest, PrefixLengthAndOrigin) {
  const PathCase& c = GetParam();
  auto page = popout_page_url(c.origin, c.path);
  // Both sides must agree before *c.url is read below, since it is empty for refused paths.
  ASSERT_EQ(page.has_value(), c.url.has_value());
  if (page) {
    EXPECT_EQ(page->href(), *c.url);
  }
}

const std::string kSite = "https://app.corvan.example";
const std::string kPrefix = "/terminal/popout";

// The prefix is 16 bytes, so 584 more make the longest accepted path of 600 and 585 make one too
// many. It is a plain text prefix, so "/terminal/popoutX" passes. The resulting URL is normalised:
// the space becomes %20, and "./c/../d" shrinks to "d".
INSTANTIATE_TEST_SUITE_P(
    Cases, PopoutPageTest,
    ::testing::Values(
        PathCase{"prefix_alone", kSite, "/terminal/popout", kSite + "/terminal/popout"},
        PathCase{"prefix_short_by_one", kSite, "/terminal/popou", std::nullopt},
        PathCase{"capital_T", kSite, "/Terminal/popout", std::nullopt},
        PathCase{"empty", kSite, "", std::nullopt},
        PathCase{"other_page", kSite, "/terminal/markets", std::nullopt},
        PathCase{"no_leading_slash", kSite, "terminal/popout/x", std::nullopt},
        PathCase{"with_query_and_fragment", kSite, "/terminal/popout/chart?s=BTC%2FUSD&x=1#top",
                 kSite + "/terminal/popout/chart?s=BTC%2FUSD&x=1#top"},
        PathCase{"prefix_is_not_a_segment", kSite, "/terminal/popoutX", kSite + "/terminal/popoutX"},
        PathCase{"normalised_form", kSite, "/terminal/popout/a b/./c/../d",
                 kSite + "/terminal/popout/a%20b/d"},
        PathCase{"600_bytes", kSite, kPrefix + std::string(584, 'a'), kSite + kPrefix + std::string(584, 'a')},
        PathCase{"601_bytes", kSite, kPrefix + std::string(585, 'a'), std::nullopt},
        PathCase{"loopback_origin_with_port", "http://127.0.0.1:47615", "/terminal/popout?k=1",
                 "http://127.0.0.1:47615/terminal/popout?k=1"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace corvan::popouts
