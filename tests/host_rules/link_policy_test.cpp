/*
 * Checks where a navigation is sent (kept in the window, handed to the browser or refused) and
 * which addresses count as being on the site. Small builders make a request for a click, a blank
 * target or a window.open; tests then change single fields, so that two rows differ only in what
 * decides between them. expect_routes puts each row through route_of with the same site origin.
 * The last test calls on_site directly, because origins that differ in one part are easier to show
 * there.
 */
#include "host_rules/link_policy.h"

#include <gtest/gtest.h>

namespace corvan::host_rules {
namespace {

constexpr std::string_view kSite = "https://exchange.example";
constexpr std::string_view kTerminal = "https://exchange.example/terminal";

using enum RequestKind;
using enum NavigationCause;
using enum Route;

struct RouteCase {
  const char* what;
  NavigationRequest request;
  Route expected;
};

// Routes are compared through these names so that a failure prints words, not numbers. A Route
// added later needs its own name here, since two unnamed ones would both read "?" and compare
// equal.
const char* name_of(Route route) {
  switch (route) {
    case stay: return "stay";
    case open_in_browser: return "open_in_browser";
    case refuse: return "refuse";
  }
  return "?";
}

void expect_routes(const std::vector<RouteCase>& cases) {
  for (const auto& c : cases) {
    EXPECT_STREQ(name_of(route_of(c.request, kSite)), name_of(c.expected)) << c.what;
  }
}

// A link the user clicked on the terminal.
NavigationRequest clicked(std::string_view target, std::string_view shown = kTerminal) {
  // The flags not named here (redirect, posts_data, asks_new_window) keep their defaults; a test
  // switches on the one it is about.
  return {.kind = same_window, .cause = link_click, .user_gesture = true, .target = target, .shown_page = shown};
}

// target="_blank", or a name that no frame has, clicked by the user.
NavigationRequest blank_target(std::string_view target) {
  return {.kind = new_window, .cause = link_click, .user_gesture = true, .target = target, .shown_page = kTerminal};
}

// window.open while the user acted (the engine asks through "create", type other).
NavigationRequest opened(std::string_view target, bool gesture = true) {
  return {.kind = new_window, .cause = other, .user_gesture = gesture, .target = target, .shown_page = kTerminal};
}

// Staying takes the same scheme, host and port. Port 443 is the https default, so naming it
// changes nothing, while http, port 8443 or a www host makes another origin and goes to the
// browser. An address that is neither on the site nor a web address is refused.
TEST(LinkPolicy, ClickedLinksStayOnTheSiteAndLeaveForTheBrowserElsewhere) {
  expect_routes({
      {"a page of the site", clicked("https://exchange.example/help"), stay},
      {"the site with its default port", clicked("https://exchange.example:443/markets"), stay},
      {"a fragment of the same page", clicked("https://exchange.example/terminal#book"), stay},
      {"another site", clicked("https://news.example/btc"), open_in_browser},
      {"another site over http", clicked("http://news.example/"), open_in_browser},
      {"the scheme in capitals", clicked("HTTPS://News.Example/"), open_in_browser},
      {"the site's host over http", clicked("http://exchange.example/terminal"), open_in_browser},
      {"another host of the site's domain", clicked("https://www.exchange.example/"), open_in_browser},
      {"the site's host on another port", clicked("https://exchange.example:8443/"), open_in_browser},
      {"an export the site made (blob)", clicked("blob:https://exchange.example/0b5c"), stay},
      {"a blob of another origin", clicked("blob:https://news.example/0b5c"), refuse},
      {"mailto", clicked("mailto:support@exchange.example"), refuse},
      {"the program's own scheme", clicked("corvan://auth?code=1"), refuse},
      {"a file", clicked("file:///etc/passwd"), refuse},
      {"data", clicked("data:text/html,<p>x"), refuse},
      {"about:blank", clicked("about:blank"), refuse},
      {"an unknown scheme", clicked("tg://resolve?domain=x"), refuse},
      {"no address at all", clicked("not an address"), refuse},
  });
}

TEST(LinkPolicy, ALinkFollowedAsForANewWindowGoesToTheBrowser) {
  // The kind remains same_window; asks_new_window alone marks the request. That is enough to send
  // even a page of the site to the browser, and to refuse the site's own blob, which a plain click
  // keeps in the window.
  auto new_tab = [](std::string_view target, bool gesture = true) {
    auto request = clicked(target);
    request.asks_new_window = true;
    request.user_gesture = gesture;
    return request;
  };
  // The same target without the redirect flag goes to the browser.
  auto redirected = new_tab("https://news.example/");
  redirected.redirect = true;
  expect_routes({
      {"a page of the site", new_tab("https://exchange.example/help"), open_in_browser},
      {"another site", new_tab("https://news.example/"), open_in_browser},
      {"mailto", new_tab("mailto:support@exchange.example"), refuse},
      {"an export the site made", new_tab("blob:https://exchange.example/0b5c"), refuse},
      {"without a gesture (a script's click)", new_tab("https://news.example/", false), stay},
      {"a redirect", redirected, stay},
  });
}

TEST(LinkPolicy, WhatTheSiteDoesItselfStaysInTheWindow) {
  // The target is off the site on purpose: a plain clicked link to it would leave for the browser,
  // so staying here must come from the cause, the missing gesture or the redirect.
  auto scripted = [](NavigationCause cause, bool gesture) {
    return NavigationRequest{.kind = same_window, .cause = cause, .user_gesture = gesture,
                             .target = "https://signin.example/authorize", .shown_page = kTerminal};
  };
  auto redirected = clicked("https://signin.example/authorize");
  redirected.redirect = true;
  auto posted = scripted(form, true);
  posted.posts_data = true;
  expect_routes({
      {"a location change from a timer", scripted(other, false), stay},
      {"a location change in a click handler", scripted(other, true), stay},
      {"a form post", posted, stay},
      {"a form sent with GET", scripted(form, true), stay},
      {"the server's redirect of a clicked link", redirected, stay},
      // A script's click() outside any user action, or the menu's "Open Link".
      {"a link followed without a gesture", scripted(link_click, false), stay},
      {"the first load of a window", {.kind = same_window, .target = kTerminal, .shown_page = ""}, stay},
  });
}

TEST(LinkPolicy, OnAPageTheSiteLedToItsOwnLinksStay) {
  // With this page shown, two origins keep a clicked link in the window: the page's own and the
  // site's. A third goes to the browser. About:blank has an opaque origin, so it is refused even
  // when target and shown page are the same text.
  constexpr std::string_view signin = "https://signin.example/login";
  expect_routes({
      {"a link within that page's origin", clicked("https://signin.example/forgot", signin), stay},
      {"a link back to the site", clicked("https://exchange.example/terminal", signin), stay},
      {"a link to a third site", clicked("https://help.example/", signin), open_in_browser},
      {"another port of that page's host", clicked("https://signin.example:8443/", signin),
       open_in_browser},
      {"a blob of that page", clicked("blob:https://signin.example/77", signin), stay},
      {"no page shown yet", clicked("https://news.example/", ""), open_in_browser},
      {"an opaque page matches nothing", clicked("about:blank", "about:blank"), refuse},
  });
}

TEST(LinkPolicy, NewWindowsOpenInTheBrowserOnlyForWebAddressesAskedForByTheUser) {
  auto posted = blank_target("https://exchange.example/report");
  posted.cause = form;
  posted.posts_data = true;
  // Differs from the post in posts_data alone. A GET form carries its fields in the address, so it
  // can open in the browser, while the post is refused.
  auto form_get = posted;
  form_get.posts_data = false;
  auto menu_new_window = blank_target("https://news.example/");
  menu_new_window.cause = other;
  menu_new_window.user_gesture = false;
  expect_routes({
      {"target=_blank to the site", blank_target("https://exchange.example/help"), open_in_browser},
      {"target=_blank elsewhere", blank_target("https://explorer.example/tx/1"), open_in_browser},
      {"target=_blank over http", blank_target("http://explorer.example/"), open_in_browser},
      {"window.open to the site", opened("https://exchange.example/terms"), open_in_browser},
      {"window.open elsewhere", opened("https://news.example/"), open_in_browser},
      {"window.open without a gesture", opened("https://news.example/", false), refuse},
      {"window.open of the site without a gesture", opened("https://exchange.example/", false), refuse},
      {"the engine's menu item (no gesture)", menu_new_window, refuse},
      {"a form posted into a new window", posted, refuse},
      {"a form sent with GET into a new window", form_get, open_in_browser},
      {"file", blank_target("file:///etc/passwd"), refuse},
      {"data", blank_target("data:text/html,<script>x</script>"), refuse},
      {"javascript", opened("javascript:alert(1)"), refuse},
      {"blob of the site", blank_target("blob:https://exchange.example/0b5c"), refuse},
      {"the program's own scheme", blank_target("corvan://auth?code=1"), refuse},
      {"mailto", blank_target("mailto:support@exchange.example"), refuse},
      {"an unknown scheme", blank_target("tg://resolve?domain=x"), refuse},
      {"about:blank (window.open())", opened("about:blank"), refuse},
      {"an empty address", opened(""), refuse},
  });
}

TEST(LinkPolicy, OnSiteComparesOrigins) {
  EXPECT_TRUE(on_site("https://exchange.example/terminal/popout/chart?key=a", kSite));
  EXPECT_TRUE(on_site("https://EXCHANGE.example:443", kSite));
  EXPECT_TRUE(on_site("blob:https://exchange.example/1", kSite));
  EXPECT_FALSE(on_site("http://exchange.example/terminal", kSite));
  // The site's origin is a plain prefix of this address, so comparing the start of the text would
  // accept it.
  EXPECT_FALSE(on_site("https://exchange.example.evil.example/", kSite));
  // The host follows the last @, so it is evil.example; what stands before is user information.
  EXPECT_FALSE(on_site("https://user@exchange.example@evil.example/", kSite));
  EXPECT_FALSE(on_site("about:blank", kSite));
  EXPECT_FALSE(on_site("", kSite));
  // A loopback demo origin with its port.
  EXPECT_TRUE(on_site("http://127.0.0.1:47615/terminal", "http://127.0.0.1:47615"));
  EXPECT_FALSE(on_site("http://127.0.0.1:47616/terminal", "http://127.0.0.1:47615"));
  // Hosts are compared as written, even where both names reach the same machine.
  EXPECT_FALSE(on_site("http://localhost:47615/terminal", "http://127.0.0.1:47615"));
  // A site origin that does not parse grants nothing.
  EXPECT_FALSE(on_site("https://exchange.example/", "not an origin"));
}

}  // namespace
}  // namespace corvan::host_rules
