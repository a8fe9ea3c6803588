#include "host_rules/link_menu.h"

#include <gtest/gtest.h>

namespace corvan::host_rules {
namespace {

constexpr std::string_view kSite = "https://exchange.example";

struct MenuCase {
  const char* link;
  // open_link, open_link_in_new_window, download_link, copy_link_address, open_in_new_window, other
  bool keeps[6];
  bool open_in_browser;
};

TEST(LinkMenu, OffersWhatWorksForEachKindOfLink) {
  constexpr MenuItem items[] = {MenuItem::open_link,         MenuItem::open_link_in_new_window,
                                MenuItem::download_link,     MenuItem::copy_link_address,
                                MenuItem::open_in_new_window, MenuItem::other};
  const MenuCase cases[] = {
      // A link on the site: opens here or in the browser, is saved, is copied.
      {"https://exchange.example/reports/march.csv", {true, false, true, true, false, true}, true},
      // An export the page made: no browser can open it.
      {"blob:https://exchange.example/0b5c", {true, false, true, true, false, true}, false},
      // A web link elsewhere: only the browser opens it; it is not saved from here.
      {"https://news.example/btc", {false, false, false, true, false, true}, true},
      {"http://exchange.example/terminal", {false, false, false, true, false, true}, true},
      // Anything else can only be copied.
      {"mailto:support@exchange.example", {false, false, false, true, false, true}, false},
      {"corvan://auth?code=1", {false, false, false, true, false, true}, false},
      {"javascript:void(0)", {false, false, false, true, false, true}, false},
      // No link under the pointer (an image, the page): no new windows either.
      {"", {false, false, false, true, false, true}, false},
  };
  for (const auto& c : cases) {
    for (std::size_t i = 0; i < std::size(items); ++i) {
      EXPECT_EQ(keeps_menu_item(items[i], c.link, kSite), c.keeps[i])
          << "link \"" << c.link << "\" item " << i;
    }
    EXPECT_EQ(offers_open_in_browser(c.link), c.open_in_browser) << "link \"" << c.link << "\"";
  }
}

}  // namespace
}  // namespace corvan::host_rules
