#include "json/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvan::json {
namespace {

struct Utf8Case {
  std::string bytes;
  bool valid;
  std::size_t first_length;  // what next_utf8_sequence takes from the start
};

TEST(Utf8, AcceptsWellFormedSequencesAtTheirBoundaries) {
  const std::vector<Utf8Case> cases = {
      {"a", true, 1},
      {std::string(1, '\0'), true, 1},
      {"\x7F", true, 1},
      {"\xC2\x80", true, 2},                 // U+0080, the lowest two-byte form
      {"\xDF\xBF", true, 2},                 // U+07FF
      {"\xE0\xA0\x80", true, 3},             // U+0800
      {"\xED\x9F\xBF", true, 3},             // U+D7FF, just below the surrogates
      {"\xEE\x80\x80", true, 3},             // U+E000, just above them
      {"\xEF\xBF\xBF", true, 3},             // U+FFFF
      {"\xF0\x90\x80\x80", true, 4},         // U+10000
      {"\xF4\x8F\xBF\xBF", true, 4},         // U+10FFFF, the highest code point
      {"\xE2\x82\xAC\xF0\x9D\x84\x9E", true, 3},  // "€𝄞"
  };
  for (const Utf8Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    EXPECT_TRUE(is_valid_utf8(c.bytes));
    const Utf8Sequence sequence = next_utf8_sequence(c.bytes);
    EXPECT_TRUE(sequence.valid);
    EXPECT_EQ(sequence.length, c.first_length);
  }
}

TEST(Utf8, RefusesIllFormedSequencesAndMeasuresTheirMaximalSubpart) {
  const std::vector<Utf8Case> cases = {
      {"\x80", false, 1},                  // lone continuation byte
      {"\xBF", false, 1},
      {"\xC0\xAF", false, 1},              // overlong "/" (C0 is never valid)
      {"\xC1\xBF", false, 1},              // overlong U+007F
      {"\xE0\x80\xAF", false, 1},          // overlong three-byte form
      {"\xE0\x9F\xBF", false, 1},
      {"\xF0\x80\x80\xAF", false, 1},      // overlong four-byte form
      {"\xF0\x8F\xBF\xBF", false, 1},
      {"\xED\xA0\x80", false, 1},          // U+D800 encoded: a surrogate
      {"\xED\xBF\xBF", false, 1},          // U+DFFF
      {"\xF4\x90\x80\x80", false, 1},      // U+110000
      {"\xF5\x80\x80\x80", false, 1},      // lead bytes above F4
      {"\xFE", false, 1},
      {"\xFF", false, 1},
      {"\xC2", false, 1},                  // truncated at the end of the text
      {"\xE2\x82", false, 2},
      {"\xF0\x9D\x84", false, 3},
      {"\xE2\x82" "a", false, 2},          // truncated by an ASCII byte
      {"\xF0\x9D\x84\xC2\x80", false, 3},  // truncated by another lead byte
      {"\xFC\x80\x80\x80\x80\xAF", false, 1},  // old six-byte form
  };
  for (const Utf8Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    EXPECT_FALSE(is_valid_utf8(c.bytes));
    const Utf8Sequence sequence = next_utf8_sequence(c.bytes);
    EXPECT_FALSE(sequence.valid);
    EXPECT_EQ(sequence.length, c.first_length);
  }
}

TEST(Utf8, FindsAnIllFormedByteAnywhereInTheText) {
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8("plain ascii \xC3\xA9t\xC3\xA9"));
  EXPECT_FALSE(is_valid_utf8("plain ascii \xC3\xA9t\xC3"));
  EXPECT_FALSE(is_valid_utf8("\xFF plain ascii"));
  EXPECT_FALSE(is_valid_utf8(std::string("a\0b\x80", 4)));
}

}  // namespace
}  // namespace corvan::json
