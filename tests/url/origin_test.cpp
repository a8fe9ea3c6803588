#include "url/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace corvan::url {
namespace {

Origin origin_of_text(const std::string& text) {
  const std::optional<Url> url = parse(text);
  EXPECT_TRUE(url) << text;
  return url ? origin_of(*url) : Origin::new_opaque();
}

TEST(Origin, TupleOriginsCompareSchemeHostAndPortWithDefaultPortsOmitted) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"https://a.example", "https://a.example/x?y#z", true},
      {"https://a.example:443", "https://a.example", true},   // explicit default port
      {"http://a.example:80/", "http://a.example", true},
      {"wss://a.example:443", "wss://a.example", true},
      {"ftp://a.example:21", "ftp://a.example", true},
      {"https://a.example:8443", "https://a.example", false},
      {"https://a.example:80", "http://a.example:80", false},  // scheme differs
      {"http://a.example", "https://a.example", false},
      {"ws://a.example", "http://a.example", false},
      {"https://A.EXAMPLE", "https://a.example", true},        // hosts are normalised
      {"https://u:p@a.example", "https://a.example", true},    // credentials are not part of it
      {"https://a.example", "https://b.a.example", false},
      {"https://a.example.", "https://a.example", false},
      {"http://127.0.0.1:47615", "http://127.0.0.1:47615/terminal/popout", true},
      {"http://127.0.0.1:47615", "http://127.0.0.1:47616", false},
      {"http://0x7f.1:47615", "http://127.0.0.1:47615", true},  // the same IPv4 address
      {"http://[::1]:8080", "http://[0:0::1]:8080", true},
      {"http://[::1]", "http://127.0.0.1", false},
      {"http://localhost", "http://127.0.0.1", false},
      {"blob:https://a.example:443/uuid", "https://a.example", true},
      {"blob:http://a.example/uuid", "https://a.example", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    const Origin a = origin_of_text(c.a);
    const Origin b = origin_of_text(c.b);
    EXPECT_EQ(same_origin(a, b), c.same);
    EXPECT_EQ(same_origin(b, a), c.same);
    EXPECT_EQ(serialize(a) == serialize(b), c.same);
  }
}

TEST(Origin, OpaqueOriginsAreOnlySameOriginWithThemselves) {
  for (const char* text : {"file:///etc/passwd", "sc://h/", "data:text/plain,x", "about:blank",
                           "blob:sc://h/", "blob:ws://h/", "blob:blob:https://h/", "blob:x",
                           "javascript:1"}) {
    SCOPED_TRACE(text);
    const Origin first = origin_of_text(text);
    const Origin second = origin_of_text(text);
    EXPECT_TRUE(first.is_opaque());
    EXPECT_EQ(serialize(first), "null");
    EXPECT_FALSE(same_origin(first, second));  // each is a new opaque origin
    const Origin copy = first;
    EXPECT_TRUE(same_origin(first, copy));     // but a copy is the same one
    EXPECT_TRUE(same_origin(first, first));
    EXPECT_FALSE(same_origin(first, origin_of_text("https://h/")));
  }
}

TEST(Origin, SerialisesAsSchemeHostAndNonDefaultPort) {
  struct Case {
    const char* url;
    const char* origin;
  };
  const Case cases[] = {
      {"https://a.example/x", "https://a.example"},
      {"https://a.example:443/x", "https://a.example"},
      {"https://a.example:8443/x", "https://a.example:8443"},
      {"http://[0:0::1]:8080/", "http://[::1]:8080"},
      {"http://0300.0250.0.1/", "http://192.168.0.1"},
      {"https://x\xC3\x9F.example/", "https://xn--x-qfa.example"},
      {"blob:https://a.example:8443/uuid", "https://a.example:8443"},
      {"blob:file:///x", "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(serialize(origin_of_text(c.url)), c.origin);
    const std::optional<Url> url = parse(c.url);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->origin(), c.origin);
  }
}

}  // namespace
}  // namespace corvan::url
