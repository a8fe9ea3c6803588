#include "url/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace corvan::url {
namespace {

// The href of input parsed against base (itself parsed first), or "FAIL".
std::string href_of(const std::string& input, const char* base = nullptr) {
  std::optional<Url> base_url;
  if (base != nullptr) {
    base_url = parse(base);
    if (!base_url) return "FAIL (base)";
  }
  const std::optional<Url> url = parse(input, base_url ? &*base_url : nullptr);
  return url ? url->href() : "FAIL";
}

struct HrefCase {
  const char* input;
  const char* base;
  const char* expected;
};

void expect_hrefs(const std::vector<HrefCase>& cases) {
  for (const HrefCase& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " against " + (c.base ? c.base : "no base"));
    EXPECT_EQ(href_of(c.input, c.base), c.expected);
  }
}

TEST(Parse, FollowsTheStandardsExamples) {
  expect_hrefs({
      {"https:example.org", nullptr, "https://example.org/"},
      {"https://////example.com///", nullptr, "https://example.com///"},
      {"https://example.com/././foo", nullptr, "https://example.com/foo"},
      {"hello:world", "https://example.com/", "hello:world"},
      {"https:example.org", "https://example.com/", "https://example.com/example.org"},
      {"\\example\\..\\demo/.\\", "https://example.com/", "https://example.com/demo/"},
      {"example", "https://example.com/demo", "https://example.com/example"},
      {"file:///C|/demo", nullptr, "file:///C:/demo"},
      {"..", "file:///C:/demo", "file:///C:/"},
      {"file://localhost/", nullptr, "file:///"},
      {"file://loc%61lhost/", nullptr, "file:///"},
      {"https://user:password@example.org/", nullptr, "https://user:password@example.org/"},
      {"https://example.org/foo bar", nullptr, "https://example.org/foo%20bar"},
      {"https://EXAMPLE.com/../x", nullptr, "https://example.com/x"},
      {"https://ex ample.org/", nullptr, "FAIL"},
      {"example", nullptr, "FAIL"},
      {"https://example.com:demo", nullptr, "FAIL"},
      {"http://[www.example.com]/", nullptr, "FAIL"},
      {"https://example.org//", nullptr, "https://example.org//"},
      {"https://example.com/[]?[]#[]", nullptr, "https://example.com/[]?[]#[]"},
      {"https://example/%?%#%", nullptr, "https://example/%?%#%"},
      {"https://example/%25?%25#%25", nullptr, "https://example/%25?%25#%25"},
  });
}

TEST(Parse, NormalisesDotSegmentsInAllTheirSpellings) {
  expect_hrefs({
      {"http://h/a/b/../c", nullptr, "http://h/a/c"},
      {"http://h/a/b/%2e%2E/c", nullptr, "http://h/a/c"},
      {"http://h/a/b/.%2e/c", nullptr, "http://h/a/c"},
      {"http://h/a/b/%2e./c", nullptr, "http://h/a/c"},
      {"http://h/a/%2e/c", nullptr, "http://h/a/c"},
      {"http://h/a/..", nullptr, "http://h/"},
      {"http://h/a/.", nullptr, "http://h/a/"},
      {"http://h/a/%2e%2e%2e/c", nullptr, "http://h/a/%2e%2e%2e/c"},  // three dots: a name
      {"http://h/../../..", nullptr, "http://h/"},
      {"http://h/a\\..\\b", nullptr, "http://h/b"},        // "\" is a slash when special
      {"sc://h/a\\..\\b", nullptr, "sc://h/a\\..\\b"},     // and a name otherwise
      {"sc://h/a/../b", nullptr, "sc://h/b"},
      {"sc:/a/..//b", nullptr, "sc:/.//b"},                // "/." keeps "//b" off the host
  });
}

TEST(Parse, ResolvesAgainstBases) {
  expect_hrefs({
      {"?q", "http://h/a/b?x#f", "http://h/a/b?q"},
      {"#g", "http://h/a/b?x#f", "http://h/a/b?x#g"},
      {"", "http://h/a/b?x#f", "http://h/a/b?x"},
      {"c", "http://h/a/b", "http://h/a/c"},
      {"/c", "http://u:p@h:81/a/b", "http://u:p@h:81/c"},
      {"//o/c", "http://h/a/b", "http://o/c"},
      {"\\\\o\\c", "http://h/a/b", "http://o/c"},
      {"https:c", "http://h/a/b", "https://c/"},           // another special scheme: absolute
      {"#x", "mailto:a@b", "mailto:a@b#x"},                // only a fragment on opaque paths
      {"x", "mailto:a@b", "FAIL"},
      {"a", "sc://h/p/q", "sc://h/p/a"},
  });
}

TEST(Parse, HandlesFileUrlsAndWindowsDriveLetters) {
  expect_hrefs({
      {"file:c:\\foo\\bar.html", nullptr, "file:///c:/foo/bar.html"},
      {"file://C|/x", nullptr, "file:///C:/x"},            // a drive letter is no host
      {"file:///C:/../..", nullptr, "file:///C:/"},         // and stays on ".."
      {"/D:/x", "file:///C:/a/b", "file:///D:/x"},
      {"/x", "file:///C:/a/b", "file:///C:/x"},             // the base's drive is kept
      {"//server/x", "file:///C:/a", "file://server/x"},
      {"C|", "file://host/dir/file", "file://host/C:"},
      {"C|/x", "file://host/a/b", "file://host/C:/x"},      // a drive starts a new path
      {"c:/x", "file://host/a/b", "c:/x"},                  // "c:" alone is a scheme
      {"file:..", "file:///a/b/c", "file:///a/"},
      {"file://LOCALHOST/x", nullptr, "file:///x"},
      {"file://h%6Fst/x", nullptr, "file://host/x"},
      {"file://[::1]/x", nullptr, "file://[::1]/x"},
      {"file://h:80/", nullptr, "FAIL"},                    // file URLs have no port
      {"?q", "file:///a/b", "file:///a/b?q"},
  });
}

TEST(Parse, KeepsOpaquePathsAndEncodesTheirSpaces) {
  expect_hrefs({
      {"mailto:Who@Example.COM", nullptr, "mailto:Who@Example.COM"},
      {"data:text/plain,a b", nullptr, "data:text/plain,a b"},
      {"sc:a b ?q", nullptr, "sc:a b%20?q"},               // before "?" or "#": "%20"
      {"sc:a #f", nullptr, "sc:a%20#f"},
      {"sc:\x01\xC3\xA9", nullptr, "sc:%01%C3%A9"},
      {"javascript:alert(1)", nullptr, "javascript:alert(1)"},
  });
}

TEST(Parse, EncodesEachComponentWithItsOwnSet) {
  const std::optional<Url> url =
      parse("http://u\"s{er:p`a^ss@h/p\"a{t}h`^?q\"u'e`{ry#f\"r`a{g'");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->username(), "u%22s%7Ber");
  EXPECT_EQ(url->password(), "p%60a%5Ess");
  EXPECT_EQ(url->pathname(), "/p%22a%7Bt%7Dh%60%5E");
  EXPECT_EQ(url->search(), "?q%22u%27e`{ry");   // "'" only in special queries
  EXPECT_EQ(url->hash(), "#f%22r%60a{g'");
  const std::optional<Url> non_special = parse("sc://h/?q'");
  ASSERT_TRUE(non_special);
  EXPECT_EQ(non_special->search(), "?q'");
}

TEST(Parse, HandlesAuthorityEdgeCases) {
  expect_hrefs({
      {"http://a@b@c/", nullptr, "http://a%40b@c/"},       // only the last "@" ends userinfo
      {"http://a:b:c@h/", nullptr, "http://a:b%3Ac@h/"},   // only the first ":" splits
      {"http://:@h/", nullptr, "http://h/"},
      {"http://@h/", nullptr, "http://h/"},
      {"http://u@/", nullptr, "FAIL"},                     // userinfo without host
      {"http://h:/", nullptr, "http://h/"},
      {"http://h:80/", nullptr, "http://h/"},              // the default port is dropped
      {"https://h:80/", nullptr, "https://h:80/"},
      {"ws://h:80/", nullptr, "ws://h/"},
      {"ftp://h:21/", nullptr, "ftp://h/"},
      {"sc://h:80/", nullptr, "sc://h:80/"},
      {"http://h:0065535/", nullptr, "http://h:65535/"},
      {"http://h:65536/", nullptr, "FAIL"},
      {"http://h:8a/", nullptr, "FAIL"},
      {"http://:80/", nullptr, "FAIL"},
      {"sc://:80/", nullptr, "FAIL"},
      {"sc://", nullptr, "sc://"},                         // an empty host
      {"sc:///x", nullptr, "sc:///x"},
      {"http://[::1]:8080/", nullptr, "http://[::1]:8080/"},
      {"http://[::1:8080/", nullptr, "FAIL"},
  });
}

TEST(Parse, GettersFollowTheUrlApi) {
  const std::optional<Url> url = parse("HTTPS://us%20er:pa@EXAMPLE.com:8443/a/b?x=1&y#frag");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->href(), "https://us%20er:pa@example.com:8443/a/b?x=1&y#frag");
  EXPECT_EQ(url->origin(), "https://example.com:8443");
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_EQ(url->protocol(), "https:");
  EXPECT_EQ(url->username(), "us%20er");
  EXPECT_EQ(url->password(), "pa");
  EXPECT_EQ(url->host(), "example.com:8443");
  EXPECT_EQ(url->hostname(), "example.com");
  EXPECT_EQ(url->port(), "8443");
  EXPECT_EQ(url->pathname(), "/a/b");
  EXPECT_EQ(url->search(), "?x=1&y");
  EXPECT_EQ(url->query(), "x=1&y");
  EXPECT_EQ(url->hash(), "#frag");
  EXPECT_EQ(url->fragment(), "frag");
  EXPECT_FALSE(url->has_opaque_path());

  // Empty and missing query and fragment: the getters give "" for both, the
  // record tells them apart.
  const std::optional<Url> empty = parse("sc:x?#");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->search(), "");
  EXPECT_EQ(empty->query(), std::optional<std::string>(""));
  EXPECT_EQ(empty->hash(), "");
  EXPECT_EQ(empty->fragment(), std::optional<std::string>(""));
  EXPECT_TRUE(empty->has_opaque_path());
  const std::optional<Url> none = parse("sc:x");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->query(), std::nullopt);
  EXPECT_EQ(none->fragment(), std::nullopt);
  EXPECT_EQ(none->host(), "");
  EXPECT_EQ(none->origin(), "null");
}

TEST(Parse, TrimsControlsAndSpacesAndDropsTabsAndNewlines) {
  expect_hrefs({
      {" \t\x01http://h/\x1F ", nullptr, "http://h/"},
      {"ht\ttp://h\n/p\r", nullptr, "http://h/p"},
      {"http://h/ a ", nullptr, "http://h/%20a"},
  });
}

TEST(Parse, EqualUrlsHaveEqualSerialisations) {
  EXPECT_EQ(*parse("HTTP://h:80/a/./b"), *parse("http://h/a/b"));
  EXPECT_FALSE(*parse("http://h/a") == *parse("http://h/a#f"));
}

}  // namespace
}  // namespace corvan::url
