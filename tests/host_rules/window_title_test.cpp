/*
 * Runs window_title over a table of addresses against one fixed https site. The site's own pages,
 * and addresses that are not web pages, leave the window's own title bare; a page elsewhere gets
 * its host appended, and plain http adds a warning.
 */
#include "host_rules/window_title.h"

#include <gtest/gtest.h>

namespace corvan::host_rules {
namespace {

constexpr std::string_view kSite = "https://exchange.example";

TEST(WindowTitle, NamesAPageOffTheSiteByItsHost) {
  struct Case {
    std::string_view own;
    std::string_view shown;
    std::string_view expected;
  };
  // Port 443 is the https default, so writing it out still matches kSite, while 8443 stays in the
  // shown host. The site's own name over http does not count as the site.
  const Case cases[] = {
      {"Corvan Rizarodu", "", "Corvan Rizarodu"},
      {"Corvan Rizarodu", "https://exchange.example/terminal", "Corvan Rizarodu"},
      {"Corvan Rizarodu", "https://exchange.example:443/auth/desktop?code=1", "Corvan Rizarodu"},
      {"Corvan Rizarodu", "https://id.example/login?next=x", "Corvan Rizarodu \u2014 id.example"},
      {"BTC chart", "https://pay.example:8443/3ds", "BTC chart \u2014 pay.example:8443"},
      {"Corvan Rizarodu", "http://id.example/login", "Corvan Rizarodu \u2014 id.example \u2014 Not secure"},
      {"Corvan Rizarodu", "http://exchange.example/terminal",
       "Corvan Rizarodu \u2014 exchange.example \u2014 Not secure"},
      {"Corvan Rizarodu", "https://xn--80ak6aa92e.example/", "Corvan Rizarodu \u2014 xn--80ak6aa92e.example"},
      {"Corvan Rizarodu", "about:blank", "Corvan Rizarodu"},
      {"Corvan Rizarodu", "corvan-local://app/index.html", "Corvan Rizarodu"},
  };
  for (const auto& c : cases) EXPECT_EQ(window_title(c.own, c.shown, kSite), c.expected) << c.shown;
}

}  // namespace
}  // namespace corvan::host_rules
