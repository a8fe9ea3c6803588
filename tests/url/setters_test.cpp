// The URL API setters: each runs the parser from one state on an existing URL.

#include "url/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace corvan::url {
namespace {

enum class Setter { protocol, username, password, host, hostname, port, pathname, search, hash };

struct SetterCase {
  const char* href;
  Setter setter;
  const char* value;
  const char* expected;  // the href afterwards
};

void apply(Url& url, Setter setter, const std::string& value) {
  switch (setter) {
    case Setter::protocol: url.set_protocol(value); break;
    case Setter::username: url.set_username(value); break;
    case Setter::password: url.set_password(value); break;
    case Setter::host: url.set_host(value); break;
    case Setter::hostname: url.set_hostname(value); break;
    case Setter::port: url.set_port(value); break;
    case Setter::pathname: url.set_pathname(value); break;
    case Setter::search: url.set_search(value); break;
    case Setter::hash: url.set_hash(value); break;
  }
}

void expect_setters(const std::vector<SetterCase>& cases) {
  for (const SetterCase& c : cases) {
    SCOPED_TRACE(std::string(c.href) + " <- " + c.value);
    std::optional<Url> url = parse(c.href);
    ASSERT_TRUE(url);
    apply(*url, c.setter, c.value);
    EXPECT_EQ(url->href(), c.expected);
    // Whatever a setter did, the result is a URL that serialises stably.
    const std::optional<Url> again = parse(url->href());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->href(), url->href());
  }
}

TEST(Setters, ProtocolStaysOnItsSideOfSpecialAndNonSpecial) {
  expect_setters({
      {"a://example.net", Setter::protocol, "b", "b://example.net"},
      {"http://example.net", Setter::protocol, "b", "http://example.net/"},
      {"b://example.net", Setter::protocol, "http", "b://example.net"},
      {"http://example.net", Setter::protocol, "HTTPS:ignored", "https://example.net/"},
      {"http://example.net:443/", Setter::protocol, "https", "https://example.net/"},
      {"https://example.net:1234", Setter::protocol, "file", "https://example.net:1234/"},
      {"http://u@example.net", Setter::protocol, "file", "http://u@example.net/"},
      {"file://localhost/", Setter::protocol, "http", "file:///"},
      {"file://host/", Setter::protocol, "http", "http://host/"},
      {"http://example.net", Setter::protocol, "", "http://example.net/"},
      {"http://example.net", Setter::protocol, "1http", "http://example.net/"},
  });
}

TEST(Setters, UsernameAndPasswordNeedAHostAndAreUserinfoEncoded) {
  expect_setters({
      {"http://example.net", Setter::username, "me", "http://me@example.net/"},
      {"http://:secret@example.net", Setter::username, "me", "http://me:secret@example.net/"},
      {"http://me:secret@example.net", Setter::username, "", "http://:secret@example.net/"},
      {"http://me@example.net", Setter::password, "secret", "http://me:secret@example.net/"},
      {"http://me:secret@example.net", Setter::password, "", "http://me@example.net/"},
      {"http://example.net", Setter::username, "a:b@c/d %",
       "http://a%3Ab%40c%2Fd%20%@example.net/"},
      {"mailto:you@example.net", Setter::username, "me", "mailto:you@example.net"},
      {"unix:/run/foo.socket", Setter::username, "me", "unix:/run/foo.socket"},
      {"file:///home/me", Setter::password, "x", "file:///home/me"},
      {"sc:///x", Setter::username, "me", "sc:///x"},
  });
}

TEST(Setters, HostAndHostnameReparseTheAuthority) {
  expect_setters({
      {"http://example.net", Setter::host, "example.com:8080", "http://example.com:8080/"},
      {"http://example.net:8080", Setter::host, "example.com", "http://example.com:8080/"},
      {"http://example.net/path", Setter::host, "example.com:65536", "http://example.com/path"},
      {"http://example.net/path", Setter::host, "example.com:8080stuff",
       "http://example.com:8080/path"},
      {"http://example.net/", Setter::host, "\xC3\x9F", "http://xn--zca/"},
      {"sc://x/", Setter::host, "\xC3\x9F", "sc://%C3%9F/"},
      {"sc://x/", Setter::host, "", "sc:///"},
      {"sc://x/", Setter::host, "#", "sc:///"},
      {"sc://x/", Setter::host, "\t", "sc:///"},
      {"sc://x/", Setter::host, " ", "sc://x/"},
      {"sc://x/", Setter::host, "@", "sc://x/"},
      {"sc://u@x/", Setter::host, "", "sc://u@x/"},
      {"sc://x:12/", Setter::host, "", "sc://x:12/"},
      {"http://example.net/", Setter::host, "", "http://example.net/"},
      {"http://example.net/", Setter::host, "///bad.com", "http://example.net/"},
      {"file://y/", Setter::host, "x:123", "file://y/"},
      {"file://y/", Setter::host, "loc%41lhost", "file:///"},
      {"mailto:me@example.net", Setter::host, "example.com", "mailto:me@example.net"},
      {"http://example.net:8080/", Setter::hostname, "example.com", "http://example.com:8080/"},
      {"http://example.net/", Setter::hostname, "example.com:8080", "http://example.net/"},
      {"http://example.net/", Setter::hostname, "[::1]", "http://[::1]/"},
      {"http://example.net/", Setter::hostname, "example.com/x?y#z", "http://example.com/"},
  });
}

TEST(Setters, PortTakesLeadingDigitsAndDropsTheDefault) {
  expect_setters({
      {"http://example.net:8080", Setter::port, "", "http://example.net/"},
      {"http://example.net", Setter::port, "8080stuff", "http://example.net:8080/"},
      {"http://example.net:8080", Setter::port, "80", "http://example.net/"},
      {"http://example.net:8080", Setter::port, "randomstring", "http://example.net:8080/"},
      {"http://example.net:8080", Setter::port, "65536", "http://example.net:8080/"},
      {"sc://x/", Setter::port, "12", "sc://x:12/"},
      {"file://test/", Setter::port, "12", "file://test/"},
      {"sc:///x", Setter::port, "12", "sc:///x"},
  });
}

TEST(Setters, PathnameReparsesThePathWithoutQueryOrFragment) {
  expect_setters({
      {"unix:/run/foo.socket?timeout=10", Setter::pathname, "/var/log/../run/bar.socket",
       "unix:/var/run/bar.socket?timeout=10"},
      {"https://example.net#nav", Setter::pathname, "home", "https://example.net/home#nav"},
      {"https://example.net#nav", Setter::pathname, "../home", "https://example.net/home#nav"},
      {"sc://example.net", Setter::pathname, "?", "sc://example.net/%3F"},
      {"sc://example.net", Setter::pathname, "#", "sc://example.net/%23"},
      {"http://example.net/home?lang=fr#nav", Setter::pathname, "\\a\\%2E\\b\\%2e.\\c",
       "http://example.net/a/c?lang=fr#nav"},
      {"sc://example.net", Setter::pathname, "\\a\\%2E\\b", "sc://example.net/\\a\\%2E\\b"},
      {"file://monkey/", Setter::pathname, "\\\\", "file://monkey//"},
      {"plain:/", Setter::pathname, "/.//p", "plain:/.//p"},
      {"plain:/", Setter::pathname, "//p", "plain:/.//p"},
      {"plain:/x", Setter::pathname, "", "plain:/"},
      {"plain://host/x", Setter::pathname, "", "plain://host"},
      {"mailto:me@example.net", Setter::pathname, "/foo", "mailto:me@example.net"},
      {"http://127.0.0.1:47615", Setter::pathname, "/auth/desktop",
       "http://127.0.0.1:47615/auth/desktop"},
  });
}

TEST(Setters, SearchAndHashReplaceTheirComponent) {
  expect_setters({
      {"https://example.net#nav", Setter::search, "lang=fr", "https://example.net/?lang=fr#nav"},
      {"https://example.net?lang=en-US#nav", Setter::search, "?", "https://example.net/?#nav"},
      {"https://example.net?lang=en-US#nav", Setter::search, "", "https://example.net/#nav"},
      {"https://example.net/", Setter::search, "a#b'", "https://example.net/?a%23b%27"},
      {"sc://x/", Setter::search, "a#b'", "sc://x/?a%23b'"},
      {"data:space ?query", Setter::search, "", "data:space%20"},
      {"https://example.net", Setter::hash, "main", "https://example.net/#main"},
      {"https://example.net#nav", Setter::hash, "#", "https://example.net/#"},
      {"https://example.net#nav", Setter::hash, "", "https://example.net/"},
      {"https://example.net", Setter::hash, "a b#c`", "https://example.net/#a%20b#c%60"},
      {"sc:opaque", Setter::hash, "x", "sc:opaque#x"},
  });
}

TEST(Setters, HrefReplacesTheWholeUrlOnlyWhenTheTextParses) {
  std::optional<Url> url = parse("http://example.net/");
  ASSERT_TRUE(url);
  EXPECT_FALSE(url->set_href("relative/path"));
  EXPECT_EQ(url->href(), "http://example.net/");
  EXPECT_TRUE(url->set_href("HTTPS://other.example/a"));
  EXPECT_EQ(url->href(), "https://other.example/a");
}

}  // namespace
}  // namespace corvan::url
