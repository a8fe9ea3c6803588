#include "url/code_points.h"

#include <gtest/gtest.h>

#include <string>

namespace corvan::url {
namespace {

using namespace std::string_literals;

TEST(DecodeUtf8, ReplacesEachMaximalInvalidSubpartWithOneReplacementCharacter) {
  struct Case {
    std::string bytes;
    std::u32string expected;
  };
  const Case cases[] = {
      {"", U""},
      {"a\xC3\xA9z", U"a\u00E9z"},
      {"\xF0\x9F\x92\xA9", U"\U0001F4A9"},
      {"\xEF\xBB\xBFx", U"\uFEFFx"},                 // a BOM is kept
      {"\xFF", U"\uFFFD"},                            // never a lead byte
      {"\x80", U"\uFFFD"},                            // lone continuation
      {"\xC3", U"\uFFFD"},                            // truncated at the end
      {"\xC3(", U"\uFFFD("},                          // broken off; "(" kept
      {"\xE2\x82", U"\uFFFD"},                        // one U+FFFD for the subpart
      {"\xE2\x82x", U"\uFFFDx"},
      {"\xC0\xAF", U"\uFFFD\uFFFD"},                  // overlong form
      {"\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},        // overlong three-byte form
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},        // UTF-16 surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xF0\x9F\x92", U"\uFFFD"},
      {"a\0b"s, U"a\0b"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(decode_utf8(c.bytes), c.expected);
  }
}

TEST(EncodeUtf8, RoundTripsEveryScalarValueBoundary) {
  const std::u32string text =
      U"\u0000\u007F\u0080\u07FF\u0800\uD7FF\uE000\uFFFF\U00010000\U0010FFFF"s;
  const std::string bytes = encode_utf8(text);
  EXPECT_EQ(bytes.size(), 2 * 1 + 2 * 2 + 4 * 3 + 2 * 4u);
  EXPECT_EQ(decode_utf8(bytes), text);
}

}  // namespace
}  // namespace corvan::url
