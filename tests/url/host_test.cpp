#include "url/host.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "url/code_points.h"

namespace corvan::url {
namespace {

// The serialised host, or "FAIL".
std::string parsed(const std::string& input, bool is_opaque = false) {
  const std::optional<Host> host = parse_host(decode_utf8(input), is_opaque);
  return host ? serialize_host(*host) : "FAIL";
}

TEST(HostParser, FollowsTheStandardsParseSerializeExamples) {
  struct Case {
    const char* input;
    const char* as_domain;  // is_opaque false
    const char* as_opaque;  // is_opaque true
  };
  const Case cases[] = {
      {"EXAMPLE.COM", "example.com", "EXAMPLE.COM"},
      {"example%2Ecom", "example.com", "example%2Ecom"},
      {"fa\xC3\x9F.example", "xn--fa-hia.example", "fa%C3%9F.example"},
      {"0", "0.0.0.0", "0"},
      {"%30", "0.0.0.0", "%30"},
      {"0x", "0.0.0.0", "0x"},
      {"0xffffffff", "255.255.255.255", "0xffffffff"},
      {"[0:0::1]", "[::1]", "[::1]"},
      {"[0:0::1%5D", "FAIL", "FAIL"},
      {"[0:0::%31]", "FAIL", "FAIL"},
      {"09", "FAIL", "09"},
      {"example.255", "FAIL", "example.255"},
      {"example^example", "FAIL", "FAIL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(parsed(c.input), c.as_domain);
    EXPECT_EQ(parsed(c.input, true), c.as_opaque);
  }
}

TEST(HostParser, ReadsEveryIpv4NumberForm) {
  struct Case {
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      {"192.168.0.1", "192.168.0.1"},
      {"0300.0250.0.01", "192.168.0.1"},   // octal parts
      {"0xc0.0xA8.0x0.0x1", "192.168.0.1"},  // hex parts, either case
      {"3232235521", "192.168.0.1"},        // one number
      {"192.11010049", "192.168.0.1"},      // the last part fills three bytes
      {"192.168.1", "192.168.0.1"},         // and two
      {"1.2.3.4.", "1.2.3.4"},              // one trailing dot is allowed
      {"0x.0X.00.0", "0.0.0.0"},            // "0x" alone is zero
      {"4294967295", "255.255.255.255"},
      {"4294967296", "FAIL"},               // 2^32
      {"1.2.3.256", "FAIL"},
      {"256.1.1.1", "FAIL"},
      {"1.2.65536", "FAIL"},
      {"1.2.3.4.5", "FAIL"},                // five parts
      {"1.2.3.4..", "1.2.3.4.."},           // two trailing dots: no number at the end
      {"1..2", "FAIL"},                     // an empty part
      {"08", "FAIL"},                       // 8 is no octal digit
      {"0x1g", "0x1g"},                     // not a number: a domain
      {"foo.0x", "FAIL"},                   // ends in a number but is no address
      {"foo.1.2.3.4", "FAIL"},
      {"0xffffffffffffffffffffffffffffffff", "FAIL"},  // huge numbers do not wrap
      {"99999999999999999999999999999999999", "FAIL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(parsed(c.input), c.expected);
  }
}

TEST(HostParser, ParsesAndCompressesIpv6Addresses) {
  struct Case {
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      {"[1:2:3:4:5:6:7:8]", "[1:2:3:4:5:6:7:8]"},
      {"[0:0:0:0:0:0:0:0]", "[::]"},
      {"[::]", "[::]"},
      {"[1::]", "[1::]"},
      {"[::1:0:0]", "[::1:0:0]"},              // the longest run of zeros
      {"[1:0:0:2:0:0:3:4]", "[1::2:0:0:3:4]"},  // of two equal runs, the first
      {"[0:f:0:0:f:f:0:0]", "[0:f::f:f:0:0]"},
      {"[1:0:0:2:0:0:0:3]", "[1:0:0:2::3]"},   // the longer run, not the first
      {"[1:0:2:3:4:5:6:7]", "[1:0:2:3:4:5:6:7]"},  // one zero is never compressed
      {"[00AB:0000:0:0:0:0:0:0001]", "[ab::1]"},
      {"[::ffff:1.2.3.4]", "[::ffff:102:304]"},
      {"[::127.0.0.1]", "[::7f00:1]"},
      {"[1:2:3:4:5:6:1.2.3.4]", "[1:2:3:4:5:6:102:304]"},
      {"[1:2:3:4:5:6:7:1.2.3.4]", "FAIL"},     // IPv4 after seven pieces
      {"[::1.2.3]", "FAIL"},
      {"[::1.2.3.4.5]", "FAIL"},
      {"[::01.2.3.4]", "FAIL"},                // leading zero in the IPv4 part
      {"[::256.2.3.4]", "FAIL"},
      {"[:1]", "FAIL"},
      {"[1:]", "FAIL"},
      {"[1::2::3]", "FAIL"},
      {"[1:2:3:4:5:6:7:8:9]", "FAIL"},
      {"[1:2:3]", "FAIL"},
      {"[12345::]", "FAIL"},
      {"[::g]", "FAIL"},
      {"[]", "FAIL"},
      {"[", "FAIL"},
      {"[::1", "FAIL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(parsed(c.input), c.expected);
  }
}

TEST(HostParser, MapsDomainsThroughIdnaAndRefusesForbiddenCodePoints) {
  struct Case {
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      {"\xEF\xBC\xA7\xEF\xBD\x8F.com", "go.com"},          // full-width letters
      {"example\xE3\x80\x82" "com", "example.com"},         // ideographic full stop
      {"\xE2\x98\x95.example", "xn--53h.example"},
      {"a\xC2\xAD" "b", "ab"},                              // soft hyphen maps to nothing
      {"\xC2\xAD", "FAIL"},                                 // ... and leaves nothing
      {"exa%23mple.org", "FAIL"},                           // "#" once decoded
      {"exa%00mple.org", "FAIL"},
      {"ex%FFample", "FAIL"},                               // not UTF-8 once decoded
      {"ex\xEF\xBF\xBD" "ample", "FAIL"},                   // U+FFFD
      {"xn--a.example", "FAIL"},                            // invalid Punycode
      {"xn--", "FAIL"},
      {"-leading-.example", "-leading-.example"},           // CheckHyphens is off
      {"ab--c.example", "ab--c.example"},
      {"a..b", "a..b"},                                     // VerifyDnsLength is off
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(parsed(c.input), c.expected);
  }
  // No length limit on labels or names either, in ASCII or through ICU.
  const std::string long_label(300, 'a');
  EXPECT_EQ(parsed(long_label + ".example"), long_label + ".example");
  const std::string long_unicode_label = "\xC3\xA9" + long_label;
  EXPECT_EQ(parsed(long_unicode_label).substr(0, 4), "xn--");
}

TEST(HostParser, TellsWhetherADomainEndsInANumber) {
  EXPECT_TRUE(ends_in_a_number("1.2"));
  EXPECT_TRUE(ends_in_a_number("a.1."));
  EXPECT_TRUE(ends_in_a_number("a.0x"));
  EXPECT_TRUE(ends_in_a_number("a.0XfF"));
  EXPECT_TRUE(ends_in_a_number("09"));
  EXPECT_FALSE(ends_in_a_number("1.a"));
  EXPECT_FALSE(ends_in_a_number("a.1.."));
  EXPECT_FALSE(ends_in_a_number("a.0xg"));
  EXPECT_FALSE(ends_in_a_number("."));
}

TEST(HostParser, KeepsOpaqueHostsPercentEncodedAndRefusesForbiddenHostCodePoints) {
  EXPECT_EQ(parsed("\x01x\x7F\xC3\xA9", true), "%01x%7F%C3%A9");
  EXPECT_EQ(parsed("a%zz", true), "a%zz");
  EXPECT_EQ(parsed("", true), "");
  EXPECT_TRUE(std::holds_alternative<EmptyHost>(*parse_host(U"", true)));
  for (const char* forbidden : {"a b", "a#b", "a/b", "a:b", "a<b", "a>b", "a?b", "a@b", "a[b",
                                "a\\b", "a]b", "a^b", "a|b"}) {
    SCOPED_TRACE(forbidden);
    EXPECT_EQ(parsed(forbidden, true), "FAIL");
  }
  EXPECT_EQ(parsed(std::string("a\0b", 3), true), "FAIL");
}

}  // namespace
}  // namespace corvan::url
