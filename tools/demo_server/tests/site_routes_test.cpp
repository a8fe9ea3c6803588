#include "site_routes.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace corvan::demo_site {
namespace {

struct RouteCase {
  std::string_view request_path;
  std::optional<std::string> file;

  // Names the case by its path in test output, with unprintable bytes escaped.
  friend void PrintTo(const RouteCase& c, std::ostream* os) {
    for (const char ch : c.request_path) {
      if (ch >= 0x20 && ch < 0x7f) {
        *os << ch;
      } else {
        *os << "\\x" << std::hex << static_cast<int>(static_cast<unsigned char>(ch)) << std::dec;
      }
    }
  }
};

class SiteFileFor : public testing::TestWithParam<RouteCase> {};

TEST_P(SiteFileFor, MapsOnlyKnownRoutes) {
  const auto& c = GetParam();
  EXPECT_EQ(site_file_for(c.request_path), c.file) << c.request_path;
}

INSTANTIATE_TEST_SUITE_P(
    Pages, SiteFileFor,
    testing::Values(RouteCase{"/terminal", "terminal.html"},
                    RouteCase{"/terminal/", "terminal.html"},
                    RouteCase{"/terminal/popout", "popout/index.html"},
                    RouteCase{"/terminal/popout/", "popout/index.html"},
                    RouteCase{"/terminal/popout/orderbook", "popout/orderbook.html"},
                    RouteCase{"/terminal/popout/order-book-2/", "popout/order-book-2.html"},
                    RouteCase{"/auth/desktop", "auth-desktop.html"},
                    RouteCase{"/signin", "signin.html"},
                    RouteCase{"/assets/site.css", "assets/site.css"},
                    RouteCase{"/assets/bridge.js", "assets/bridge.js"}));

// Everything that could climb out of the root or name a file that is not a page.
INSTANTIATE_TEST_SUITE_P(
    Refused, SiteFileFor,
    testing::Values(RouteCase{"/", std::nullopt},
                    RouteCase{"", std::nullopt},
                    RouteCase{"/terminal.html", std::nullopt},
                    RouteCase{"/Terminal", std::nullopt},
                    RouteCase{"/terminalx", std::nullopt},
                    RouteCase{"/terminal//", std::nullopt},
                    RouteCase{"/terminal/popout/..", std::nullopt},
                    RouteCase{"/terminal/popout/../../etc/passwd", std::nullopt},
                    RouteCase{"/terminal/popout/a/b", std::nullopt},
                    RouteCase{"/terminal/popout/a.html", std::nullopt},
                    RouteCase{"/terminal/popout/Chart", std::nullopt},
                    RouteCase{"/terminal/popout/a\\..\\b", std::nullopt},
                    RouteCase{std::string_view("/terminal/popout/a\0b", 19), std::nullopt},
                    RouteCase{"/terminal/popout/%2e%2e", std::nullopt},
                    RouteCase{"/assets/../terminal.html", std::nullopt},
                    RouteCase{"/assets/..", std::nullopt},
                    RouteCase{"/assets/.css", std::nullopt},
                    RouteCase{"/assets/site.css/", std::nullopt},
                    RouteCase{"/assets/sub/site.css", std::nullopt},
                    RouteCase{"/assets/site.min.css", std::nullopt},
                    RouteCase{"/assets/terminal.html", std::nullopt},
                    RouteCase{"/assets/site.exe", std::nullopt},
                    RouteCase{"/assets/", std::nullopt},
                    RouteCase{"/auth/desktop/x", std::nullopt},
                    RouteCase{"/../demo/terminal.html", std::nullopt}));

TEST(SiteFileFor, NamesLongerThanSixtyFourBytesAreRefused) {
  const std::string name64(64, 'a');
  EXPECT_EQ(site_file_for("/terminal/popout/" + name64), "popout/" + name64 + ".html");
  EXPECT_EQ(site_file_for("/terminal/popout/" + name64 + "a"), std::nullopt);
}

TEST(ContentTypeFor, ByExtension) {
  EXPECT_EQ(content_type_for("terminal.html"), "text/html; charset=utf-8");
  EXPECT_EQ(content_type_for("assets/site.css"), "text/css; charset=utf-8");
  EXPECT_EQ(content_type_for("assets/bridge.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(content_type_for("assets/logo.svg"), "image/svg+xml");
  EXPECT_EQ(content_type_for("assets/icon.png"), "image/png");
  EXPECT_EQ(content_type_for("README"), "application/octet-stream");
  EXPECT_EQ(content_type_for("archive.tar.gz"), "application/octet-stream");
}

}  // namespace
}  // namespace corvan::demo_site
