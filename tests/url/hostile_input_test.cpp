// Input a page or another program could send on purpose: invalid UTF-8, NUL bytes,
// very long text, and random mixtures of the characters the parser reacts to.

#include "url/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

namespace corvan::url {
namespace {

using namespace std::string_literals;

std::string href_of(const std::string& input) {
  const std::optional<Url> url = parse(input);
  return url ? url->href() : "FAIL";
}

TEST(HostileInput, InvalidUtf8CountsAsReplacementCharacters) {
  const std::optional<Url> url = parse("https://h/\xFF\xC3(?\xED\xA0\x80#\x80");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->pathname(), "/%EF%BF%BD%EF%BF%BD(");
  EXPECT_EQ(url->search(), "?%EF%BF%BD%EF%BF%BD%EF%BF%BD");
  EXPECT_EQ(url->hash(), "#%EF%BF%BD");
  // In a domain U+FFFD is not allowed, however it got there.
  EXPECT_FALSE(parse("https://ex\xFF" "ample.com/"));
  EXPECT_FALSE(parse("https://ex%FF" "ample.com/"));
  EXPECT_FALSE(parse("https://ex%EF%BF%BD" "ample.com/"));
  // An opaque host keeps it, percent-encoded.
  const std::optional<Url> opaque = parse("sc://\xFF/");
  ASSERT_TRUE(opaque);
  EXPECT_EQ(opaque->href(), "sc://%EF%BF%BD/");
  // A scheme cannot hold it: without a base this is no URL.
  EXPECT_FALSE(parse("ht\xFFtp://h/"));
}

TEST(HostileInput, NulBytesAreTrimmedEncodedOrRefused) {
  EXPECT_EQ(href_of("\0https://h/\0"s), "https://h/");
  EXPECT_EQ(href_of("https://h/a\0b?c\0d#e\0f"s), "https://h/a%00b?c%00d#e%00f");
  EXPECT_EQ(href_of("https://h\0st/"s), "FAIL");
  EXPECT_EQ(href_of("https://h%00st/"s), "FAIL");
  EXPECT_EQ(href_of("sc://h\0st/"s), "FAIL");
  EXPECT_EQ(href_of("ht\0tp://h/"s), "FAIL");
  EXPECT_EQ(href_of("sc:a\0b"s), "sc:a%00b");
}

TEST(HostileInput, HugeInputsParseOrFailCleanly) {
  const std::string long_segment(1 << 20, 'a');
  const std::optional<Url> long_path = parse("https://h/" + long_segment);
  ASSERT_TRUE(long_path);
  EXPECT_EQ(long_path->pathname().size(), long_segment.size() + 1);

  std::string climbing = "https://h/a/b";
  for (int i = 0; i < 100000; ++i) climbing += "/..";
  EXPECT_EQ(href_of(climbing), "https://h/");

  std::string deep = "sc://h";
  for (int i = 0; i < 100000; ++i) deep += "/%2e%2E/x";
  EXPECT_EQ(href_of(deep), "sc://h/x");

  EXPECT_EQ(href_of("http://h:" + std::string(100000, '9') + "/"), "FAIL");
  EXPECT_EQ(href_of("http://h:" + std::string(100000, '0') + "8080/"), "http://h:8080/");
  EXPECT_EQ(href_of("http://0x" + std::string(100000, 'f') + "/"), "FAIL");
  EXPECT_EQ(href_of("http://" + std::string(100000, '1') + "/"), "FAIL");
  EXPECT_EQ(href_of("http://[" + std::string(100000, ':') + "]/"), "FAIL");
  EXPECT_EQ(href_of("http://[" + std::string(100000, '1') + "]/"), "FAIL");
  EXPECT_EQ(href_of("http://" + std::string(100000, '@') + "/"), "FAIL");
  std::string many_at_signs;
  for (int i = 1; i < 100000; ++i) many_at_signs += "%40";
  EXPECT_EQ(href_of("http://" + std::string(100000, '@') + "h/"),
            "http://" + many_at_signs + "@h/");

  const std::string long_host(1 << 20, 'h');
  EXPECT_EQ(href_of("http://" + long_host + "/"), "http://" + long_host + "/");
  // Many non-ASCII labels go through ICU in one piece.
  std::string long_unicode_host;
  for (int i = 0; i < 10000; ++i) long_unicode_host += "\xC3\xA9\xC3\xA9.";
  const std::optional<Url> unicode = parse("http://" + long_unicode_host + "/");
  ASSERT_TRUE(unicode);
  EXPECT_EQ(unicode->hostname().substr(0, 9), "xn--9caa.");
  EXPECT_EQ(unicode->hostname().size(), 10000 * 9u);
  // ICU's Punycode encoder takes at most 1000 code points per label; a longer label
  // fails rather than being cut.
  std::string label;
  for (int i = 0; i < 1000; ++i) label += "\xC3\xA9";
  EXPECT_NE(href_of("http://" + label + "/"), "FAIL");
  EXPECT_EQ(href_of("http://" + label + "\xC3\xA9/"), "FAIL");

  const std::string many_queries(1 << 20, '?');
  EXPECT_EQ(href_of("sc:" + many_queries), "sc:" + many_queries);
}

TEST(HostileInput, RandomInputNeverBreaksTheParserAndHrefsReparseToThemselves) {
  // A serialised URL parses back to the same URL; this checks it on a large,
  // fixed sample of inputs built from the characters each state reacts to.
  static const std::string kPieces[] = {
      "http:", "https:", "file:", "sc:", "blob:", "/", "//", "\\", ".", "..", "%2e", "%2E%2e",
      "?", "#", "@", ":", "[", "]", "::", "1", "0x", "255", "a", "C|", "C:", "%", "%41", "%zz",
      " ", "\t", "\x01", "\xC3\xA9", "\xFF", "xn--", "localhost", "\0"s, "\xE2\x98\x95", "'",
      "^", "|"};
  std::mt19937 random(20240607);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<int> length(1, 12);
  const std::optional<Url> bases[] = {std::nullopt, parse("http://b/c/d?e#f"),
                                      parse("file:///C:/x/y"), parse("sc://o/p"),
                                      parse("sc:opaque")};
  int parsed = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string input;
    for (int n = length(random); n > 0; --n) input += kPieces[pick(random)];
    const std::optional<Url>& base = bases[static_cast<std::size_t>(round) % std::size(bases)];
    const std::optional<Url> url = parse(input, base ? &*base : nullptr);
    if (!url) continue;
    ++parsed;
    const std::string href = url->href();
    const std::optional<Url> again = parse(href);
    ASSERT_TRUE(again) << "input " << input << " gave " << href;
    ASSERT_EQ(again->href(), href) << "input " << input;
    ASSERT_EQ(again->origin(), url->origin()) << "input " << input;
  }
  EXPECT_GT(parsed, 1000);  // the sample really exercised the parser
}

}  // namespace
}  // namespace corvan::url
