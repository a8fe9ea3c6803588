/*
 * Checks the rules that work out who started a page request and what may follow from it. The first
 * test derives the starter from the request's headers, the site and the page on show. The second
 * turns such requests into a decision for the window, where the user's click and a posted form
 * count as well. The last two cover addresses that must be judged before any response, and
 * attachments that arrive as a frame's own document.
 */
#include "host_rules/frame_rules.h"

#include <optional>
#include <string_view>

#include <gtest/gtest.h>

namespace corvan::host_rules {
namespace {

constexpr std::string_view kSite = "https://exchange.example";
// A page of the site itself, so a request that names it as Referer counts as the site's and not as
// shown_page.
constexpr std::string_view kTerminal = "https://exchange.example/terminal";
// Its origin differs from the site's, which is what makes the shown_page result reachable in these
// tables.
constexpr std::string_view kSignIn = "https://id.example/login";  // where the site led the window
// Means that a header was not sent, which the rules keep apart from a header with an unusable
// value.
constexpr std::optional<std::string_view> kNone = std::nullopt;

// Gives a failed row a readable name instead of a number. The switch has no default, so compilers
// that warn about unhandled enumerators can point here when one is added; the return after it
// covers a value outside the list.
const char* name_of(Starter starter) {
  switch (starter) {
    case Starter::program: return "program";
    case Starter::site: return "site";
    case Starter::shown_page: return "shown_page";
    case Starter::other_origin: return "other_origin";
    case Starter::unknown: return "unknown";
  }
  return "?";
}

// Overloads the function above, so both tables can be compared with EXPECT_STREQ, which looks at
// the characters and not at the pointers.
const char* name_of(TopPageLoad load) {
  switch (load) {
    case TopPageLoad::load: return "load";
    case TopPageLoad::open_in_browser: return "open_in_browser";
    case TopPageLoad::refuse: return "refuse";
  }
  return "?";
}

// Requests as WebKitGTK 2.50 shows them (measured) in a window that shows `shown`.
TEST(FrameRules, TheStarterIsTheDocumentTheRequestNames) {
  struct Case {
    const char* what;
    // In order: the address, the Referer and Sec-Fetch-Site.
    StartedRequest request;
    // The page in the window when the request is made. A Referer of its origin gives shown_page;
    // with another page on show, the same Referer would name just another origin.
    std::string_view shown;
    Starter expected;
  };
  // A usable Referer settles the starter by its origin. Without one, "same-origin" lets the
  // address stand in for the starter: charts.example/next gives other_origin, and
  // exchange.example/x gives site. "cross-site" only says who the starter is not, so the result is
  // unknown, as it is for a Referer that does not parse or that has no origin, such as a data:
  // address. The program's first load is known by "none"; at the navigation action that value is
  // absent, so the program's load is unknown there.
  const Case cases[] = {
      {"the program's first load (no page yet)", {"https://exchange.example/terminal", kNone, "none"}, "",
       Starter::program},
      {"the program's load, seen at the navigation action", {"https://exchange.example/auth/desktop", kNone, kNone},
       kTerminal, Starter::unknown},
      {"the terminal's link", {"https://exchange.example/help", "https://exchange.example/terminal", kNone},
       kTerminal, Starter::site},
      {"the terminal's script to a sign-in elsewhere (origin only)", {"https://id.example/login",
                                                                        "https://exchange.example/", "cross-site"},
       kTerminal, Starter::site},
      {"a frame of a chart widget", {"https://exchange.example/terminal", "https://charts.example/widget?x=1",
                                      "cross-site"},
       kTerminal, Starter::other_origin},
      {"a frame of a chart widget, its own next page", {"https://charts.example/next",
                                                          "https://charts.example/widget", "same-origin"},
       kTerminal, Starter::other_origin},
      {"a frame that sends no Referer, to its own origin", {"https://charts.example/next", kNone, "same-origin"},
       kTerminal, Starter::other_origin},
      {"a frame that sends no Referer, to the site", {"https://exchange.example/terminal", kNone, "cross-site"},
       kTerminal, Starter::unknown},
      {"the site's own page without a Referer, to the site", {"https://exchange.example/x", kNone, "same-origin"},
       kTerminal, Starter::site},
      {"the sign-in page the site led to, its next step", {"https://id.example/step2", "https://id.example/login",
                                                            "same-origin"},
       kSignIn, Starter::shown_page},
      {"the same origin over http is another", {"https://exchange.example/x", "http://exchange.example/", kNone},
       kTerminal, Starter::other_origin},
      {"a Referer that is no address", {"https://exchange.example/x", "not an address", kNone}, kTerminal,
       Starter::unknown},
      {"an opaque Referer", {"https://exchange.example/x", "data:text/html,x", kNone}, kTerminal,
       Starter::unknown},
  };
  for (const auto& c : cases) {
    // The site is tested ahead of the page on show: when the terminal is shown, its own requests
    // match both and must come out as site.
    EXPECT_STREQ(name_of(starter_of(c.request, kSite, c.shown)), name_of(c.expected)) << c.what;
  }
}

// Requests started by the program, the site or the page on show load in the window, with or
// without a click and even when they lead elsewhere. For any other starter the window stays as it
// is, and the only question left is whether the address goes to the browser.
TEST(FrameRules, OnlyTheSiteTheProgramAndTheTopPageLeadTheWindow) {
  struct Case {
    const char* what;
    TopPageResponse response;
    TopPageLoad expected;
  };
  // The defaults describe the usual row, with the terminal on show and nothing posted. A row that
  // posts has to name the shown page too, because posts is the last parameter.
  const auto from = [](std::string_view uri, std::optional<std::string_view> referer,
                       std::optional<std::string_view> fetch_site, bool gesture, std::string_view shown = kTerminal,
                       bool posts = false) {
    // The fields are in another order than the parameters: posts comes before shown here. The
    // gesture and posts are both bool, so swapping them would compile and quietly test something
    // else.
    return TopPageResponse{{uri, referer, fetch_site}, gesture, posts, shown};
  };
  // For a foreign or unknown starter, the browser gets the address only with a click, without a
  // posted form and with a scheme it takes. So ads.example/win opens there with a click and is
  // refused without one, while the clicked form is refused because it posts, and the ftp address
  // because of its scheme. The address being the site's own does not help: "terminal?fake=1" from
  // a frame of ads.example is refused.
  const Case cases[] = {
      // The site's own: today's rule, which the navigation action already applied.
      {"the program's load", from("https://exchange.example/terminal", kNone, "none", false, ""),
       TopPageLoad::load},
      {"the site's script to a sign-in elsewhere",
       from("https://id.example/login", "https://exchange.example/", "cross-site", false), TopPageLoad::load},
      {"a redirect of the site's server to a payment page",
       from("https://pay.example/3ds", "https://exchange.example/terminal", "cross-site", true),
       TopPageLoad::load},
      {"a site frame's top.location", from("https://id.example/login", "https://exchange.example/frame",
                                           "cross-site", true),
       TopPageLoad::load},
      {"the sign-in page's own next step", from("https://id.example/2", "https://id.example/login", "same-origin",
                                                true, kSignIn),
       TopPageLoad::load},

      // A frame of another origin: never in the window.
      {"its top.location with a click", from("https://ads.example/win", "https://ads.example/ad", "same-origin",
                                             true),
       TopPageLoad::open_in_browser},
      {"its top.location without one", from("https://ads.example/win", "https://ads.example/ad", "same-origin",
                                            false),
       TopPageLoad::refuse},
      {"... to the site's own address", from("https://exchange.example/terminal?fake=1", "https://ads.example/",
                                             "cross-site", false),
       TopPageLoad::refuse},
      {"... through the site's redirect elsewhere, with a click",
       from("https://phish.example/login", "https://ads.example/", "cross-site", true),
       TopPageLoad::open_in_browser},
      {"its form with target=_top, posted", from("https://ads.example/form", "https://ads.example/ad",
                                                 "same-origin", true, kTerminal, true),
       TopPageLoad::refuse},
      {"a frame of the sign-in page's origin's third party",
       from("https://widget.example/x", "https://widget.example/", "same-origin", true, kSignIn),
       TopPageLoad::open_in_browser},
      {"a starter nothing tells, with a click", from("https://ads.example/win", kNone, "cross-site", true),
       TopPageLoad::open_in_browser},
      {"a starter nothing tells, without", from("https://exchange.example/", kNone, "cross-site", false),
       TopPageLoad::refuse},
      {"a click to a scheme the browser does not take", from("ftp://ads.example/x", "https://ads.example/",
                                                              "cross-site", true),
       TopPageLoad::refuse},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(name_of(top_page_load(c.response, kSite)), name_of(c.expected)) << c.what;
  }
}

// The engine's action for these carries no Referer and no frame (measured), so only the
// address and the gesture count.
TEST(FrameRules, AClickNeverNavigatesToAnAddressWithNoResponse) {
  struct Case {
    const char* what;
    std::string_view target;
    bool user_gesture;
    // True only lets the navigation go on. A web address that passes here can still be turned away
    // once its response arrives.
    bool expected;
  };
  // Only a click together with an about: address is stopped, since no response would follow at
  // which to judge it. Neither is enough alone: pages build iframes from about:blank and
  // about:srcdoc without a click, and refusing those would break them. The scheme is matched
  // whatever its case, so "ABOUT:BLANK#x" is caught too.
  const Case cases[] = {
      {"a frame's top.location = about:blank in its click", "about:blank", true, false},
      {"... about:srcdoc", "about:srcdoc", true, false},
      {"... with a fragment, in capitals", "ABOUT:BLANK#x", true, false},
      {"... any about: address", "about:version", true, false},
      {"an iframe of about:blank that a page builds, no click", "about:blank", false, true},
      {"an iframe's srcdoc, no click", "about:srcdoc", false, true},
      {"a click to a web address: its response decides", "https://ads.example/win", true, true},
      {"a click to a data: address: its response decides", "data:text/html,x", true, true},
      {"a click to an address of the site", "https://exchange.example/terminal", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(may_navigate_without_response(c.target, c.user_gesture), c.expected) << c.what;
  }
}

// Both ends have to be the site's: the address and the starter. This is stricter than the rule for
// the top page, where the site may also lead to a file on another host.
TEST(FrameRules, AFramesDocumentIsSavedOnlyWhenItIsTheSitesAndTheSiteAskedForIt) {
  struct Case {
    const char* what;
    StartedRequest request;
    bool expected;
  };
  // The redirected row shows why the starter alone is not enough: its Referer is still the site's,
  // but the address is now on cdn.example, so it is refused. The two rows for the export without a
  // Referer differ only in Sec-Fetch-Site, where "same-origin" proves that the site asked and
  // "cross-site" does not.
  const Case cases[] = {
      {"the site's hidden frame of its own export", {"https://exchange.example/export", "https://exchange.example/t",
                                                      "same-origin"},
       true},
      {"... sent without a Referer", {"https://exchange.example/export", kNone, "same-origin"}, true},
      {"an advertisement's attachment the site's page framed",
       {"https://ads.example/x", "https://exchange.example/terminal", "cross-site"}, false},
      {"a frame of another origin's own attachment", {"https://ads.example/x", "https://ads.example/ad",
                                                      "same-origin"},
       false},
      {"a frame of another origin to an address of the site", {"https://exchange.example/export",
                                                               "https://ads.example/ad", "cross-site"},
       false},
      {"... without a Referer", {"https://exchange.example/export", kNone, "cross-site"}, false},
      {"the site's frame, redirected elsewhere", {"https://cdn.example/file", "https://exchange.example/",
                                                  "cross-site"},
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(frame_document_may_download(c.request, kSite), c.expected) << c.what;
}

}  // namespace
}  // namespace corvan::host_rules
