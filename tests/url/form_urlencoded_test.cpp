#include "url/form_urlencoded.h"

#include <gtest/gtest.h>

#include <string>

#include "url/code_points.h"

namespace corvan::url {
namespace {

using namespace std::string_literals;

TEST(FormUrlencodedParser, SplitsDecodesAndReplacesInvalidUtf8) {
  struct Case {
    std::string input;
    QueryPairs expected;
  };
  const Case cases[] = {
      {"", {}},
      {"&&=&", {{"", ""}}},
      {"a=1&b&=c&d=", {{"a", "1"}, {"b", ""}, {"", "c"}, {"d", ""}}},
      {"a=b=c", {{"a", "b=c"}}},                        // only the first "=" splits
      {"a+b=c+%2B", {{"a b", "c +"}}},                  // "+" is a space, "%2B" a plus
      {"%2526=%26%3D", {{"%26", "&="}}},                // decoded once only
      {"%=%4=%zz%4g", {{"%", "%4=%zz%4g"}}},            // broken escapes stay
      {"n=%C3%A9%e2%82%ac", {{"n", "\xC3\xA9\xE2\x82\xAC"}}},
      {"n=%FF", {{"n", "\xEF\xBF\xBD"}}},               // invalid byte: U+FFFD
      {"n=%C3%28", {{"n", "\xEF\xBF\xBD("}}},           // broken sequence: U+FFFD, then "("
      {"n=%E2%82", {{"n", "\xEF\xBF\xBD"}}},            // truncated: one U+FFFD
      {"n=%ED%A0%80", {{"n", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}}},  // surrogate
      {"n=%C0%AF", {{"n", "\xEF\xBF\xBD\xEF\xBF\xBD"}}},  // overlong
      {"n=\xFF\xFE", {{"n", "\xEF\xBF\xBD\xEF\xBF\xBD"}}},  // raw invalid bytes too
      {"n=%EF%BB%BFx", {{"n", "\xEF\xBB\xBFx"}}},       // a BOM is kept
      {"n=%00&\0=x"s, {{"n", "\0"s}, {"\0"s, "x"}}},
      {"code=a&next=%2Fterminal%3Fx%3D1#f", {{"code", "a"}, {"next", "/terminal?x=1#f"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(parse_form_urlencoded(c.input), c.expected);
  }
}

TEST(FormUrlencodedByteSerializer, KeepsOnlyTheSafeBytesAndEncodesTheRestUpperCase) {
  struct Case {
    std::string bytes;
    const char* expected;
  };
  const Case cases[] = {
      {"", ""},
      {"AZaz09*-._", "AZaz09*-._"},
      {"a b", "a+b"},
      {"+", "%2B"},
      {"~!'()", "%7E%21%27%28%29"},
      {"&=%#?/", "%26%3D%25%23%3F%2F"},
      {"/terminal?x=1", "%2Fterminal%3Fx%3D1"},
      {"\xC3\xA9", "%C3%A9"},
      {"\xFF\x80", "%FF%80"},          // bytes as they are, even if not UTF-8
      {"\0\x1F\x7F"s, "%00%1F%7F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(serialize_form_urlencoded_bytes(c.bytes), c.expected);
  }
}

TEST(FormUrlencodedByteSerializer, EveryByteRoundTripsThroughTheParser) {
  std::string all_bytes;
  for (int byte = 0; byte < 256; ++byte) all_bytes.push_back(static_cast<char>(byte));
  const std::string encoded = serialize_form_urlencoded_bytes(all_bytes);
  for (const char c : encoded) {
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(is_ascii_alphanumeric(byte) || std::string("*-._+%").find(c) != std::string::npos)
        << "unexpected byte " << int{byte};
  }
  const QueryPairs pairs = parse_form_urlencoded("v=" + encoded);
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].second, to_valid_utf8(all_bytes));
}

TEST(FormUrlencodedSerializer, JoinsPairsAndRoundTrips) {
  const QueryPairs pairs = {{"a b", "c&d"}, {"", ""}, {"\xC3\xA9", "="}, {"x", "+%"}};
  const std::string text = serialize_form_urlencoded(pairs);
  EXPECT_EQ(text, "a+b=c%26d&=&%C3%A9=%3D&x=%2B%25");
  EXPECT_EQ(parse_form_urlencoded(text), pairs);
  EXPECT_EQ(serialize_form_urlencoded({}), "");
  // Names and values are text: invalid UTF-8 in them is written as U+FFFD.
  EXPECT_EQ(serialize_form_urlencoded({{"\xFF", "\xC3"}}), "%EF%BF%BD=%EF%BF%BD");
}

}  // namespace
}  // namespace corvan::url
