/*
 * Puts requests made of a command, a window label and a page address to check_access and compares
 * the verdicts. Most tests vary one of the three and keep the others acceptable, so a wrong
 * verdict points to one rule. Another makes several parts wrong at once to fix the order of the
 * checks: command, then window, then page. The last test uses the built-in configuration in place
 * of the policy made here.
 */
#include "platform/gtk/bridge/access_check.h"

#include <array>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/gtk/bridge/local_scheme.h"
#include "shell/config.h"

namespace corvan::gtk {
namespace {

// The array size must match the list: a larger one would add empty names at the end, and the empty
// command is expected to be unknown.
constexpr std::array<std::string_view, 7> kCommands{
    "open_popout",       "close_popout", "list_popouts", "restore_popouts",
    "set_popout_on_top", "get_app_icon", "set_app_icon"};
// The star may stand for nothing, so "popout-" matches, but "popout" lacks the hyphen and does
// not.
constexpr std::array<std::string_view, 2> kPatterns{"main", "popout-*"};

// The arrays have static storage, so the policy stays valid even if it merely refers to them. The
// last value turns local pages on.
AccessPolicy policy() { return AccessPolicy{kCommands, kPatterns, true}; }

constexpr std::string_view kSite = "https://exchange.example";
constexpr std::string_view kLoopbackSite = "http://127.0.0.1:47615";

struct PageCase {
  std::string_view site;
  std::string_view page;
  AccessVerdict verdict;
};

TEST(AccessCheck, PageMustBeLocalOrOnTheSiteOrigin) {
  constexpr auto ok = AccessVerdict::allowed;
  constexpr auto no = AccessVerdict::page_not_allowed;
  // A page passes when scheme, host and port all equal the site's. Port 443 written out equals the
  // https default, and the host's letter case does not count. The site's name as the start of a
  // longer host, or inside a query, is no match, and neither is a blob: address that contains the
  // site's. Local pages pass by their scheme alone, in upper or lower case, whatever follows it.
  const PageCase cases[] = {
      {kSite, "https://exchange.example/terminal", ok},
      {kSite, "https://exchange.example/", ok},
      {kSite, "https://exchange.example", ok},
      {kSite, "https://exchange.example/terminal/popout/x?a=1&b=2#frag", ok},
      {kSite, "https://exchange.example:443/terminal", ok},
      {kSite, "https://EXCHANGE.example/terminal", ok},
      {kSite, "http://exchange.example/terminal", no},
      {kSite, "https://exchange.example:8443/terminal", no},
      {kSite, "https://other.exchange.example/terminal", no},
      {kSite, "https://exchange.example.attacker.test/terminal", no},
      {kSite, "https://attacker.test/?https://exchange.example/", no},
      {kSite, "wss://exchange.example/terminal", no},
      {kSite, "blob:https://exchange.example/0f9e3a4e-2a1c-4f43-9b55-1c9d2cbd7c11", no},
      {kSite, "about:blank", no},
      {kSite, "data:text/html,<p>x</p>", no},
      {kSite, "file:///etc/passwd", no},
      {kSite, "", no},
      {kSite, "not a url", no},
      {kSite, "corvan-app://localhost/index.html", ok},
      {kSite, "CORVAN-APP://localhost/index.html", ok},
      {kSite, "corvan-app:whatever", ok},
      {kSite, "corvan://auth?code=1", no},
      {kLoopbackSite, "http://127.0.0.1:47615/terminal", ok},
      {kLoopbackSite, "http://127.0.0.1:47615/", ok},
      {kLoopbackSite, "http://localhost:47615/terminal", no},
      {kLoopbackSite, "http://127.0.0.1:47616/terminal", no},
      {kLoopbackSite, "http://127.0.0.1/terminal", no},
      {kLoopbackSite, "https://127.0.0.1:47615/terminal", no},
      {kLoopbackSite, "http://127.0.0.2:47615/terminal", no},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check_access(policy(), {"list_popouts", "main", c.page}, c.site, kLocalScheme),
              c.verdict)
        << "site " << c.site << " page \"" << c.page << "\"";
  }
}

TEST(AccessCheck, LocalPagesPassOnlyWhenThePolicyGrantsThem) {
  auto no_local = policy();
  // Turning local pages off must leave pages of the site untouched, which the second check shows.
  no_local.local_pages = false;
  EXPECT_EQ(check_access(no_local, {"list_popouts", "main", "corvan-app://localhost/index.html"},
                         kSite, kLocalScheme),
            AccessVerdict::page_not_allowed);
  EXPECT_EQ(check_access(no_local, {"list_popouts", "main", "https://exchange.example/terminal"},
                         kSite, kLocalScheme),
            AccessVerdict::allowed);
}

TEST(AccessCheck, WindowLabelMustMatchMainOrPopoutStar) {
  // Patterns are compared with the whole label and with its letter case: "main2" and "xpopout-a"
  // fail although they contain a permitted name.
  const struct {
    std::string_view label;
    bool allowed;
  } cases[] = {
      {"main", true},          {"popout-", true},   {"popout-a", true},
      {"popout-BTC_usd-1", true}, {"Main", false},  {"MAIN", false},
      {"main2", false},        {"popout", false},   {"popoutx", false},
      {"Popout-a", false},     {"xpopout-a", false}, {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check_access(policy(), {"get_app_icon", c.label, "https://exchange.example/terminal"},
                           kSite, kLocalScheme),
              c.allowed ? AccessVerdict::allowed : AccessVerdict::window_not_allowed)
        << "label \"" << c.label << "\"";
  }
}

TEST(AccessCheck, OnlyTheSevenCommandsAreGranted) {
  for (const auto command : kCommands) {
    EXPECT_EQ(check_access(policy(), {command, "main", "https://exchange.example/terminal"}, kSite,
                           kLocalScheme),
              AccessVerdict::allowed)
        << command;
  }
  // Commands are matched exactly, so a trailing space or a capital letter makes a different,
  // unknown command.
  for (const std::string_view command :
       {"LIST_POPOUTS", "List_popouts", "list_popouts ", "", "plugin:window|close", "open"}) {
    EXPECT_EQ(check_access(policy(), {command, "main", "https://exchange.example/terminal"}, kSite,
                           kLocalScheme),
              AccessVerdict::unknown_command)
        << command;
  }
}

TEST(AccessCheck, CommandIsCheckedBeforeWindowAndWindowBeforePage) {
  // All three parts are wrong here, and the verdict names the command. The next request corrects
  // only the command, and the verdict moves on to the window.
  EXPECT_EQ(check_access(policy(), {"nope", "stranger", "https://attacker.test/"}, kSite,
                         kLocalScheme),
            AccessVerdict::unknown_command);
  EXPECT_EQ(check_access(policy(), {"list_popouts", "stranger", "https://attacker.test/"}, kSite,
                         kLocalScheme),
            AccessVerdict::window_not_allowed);
}

TEST(AccessCheck, BuiltInConfigurationGrantsItsOwnSiteAndNothingElse) {
  const AppConfig& config = shell::built_in_config();
  // Built from the configured origin, so the test holds whichever site is configured. The named
  // string also keeps the text alive for the views in the requests below.
  const std::string terminal = std::string(config.site_origin) + "/terminal";
  EXPECT_EQ(check_access(config.policy, {"list_popouts", "main", terminal}, config.site_origin,
                         kLocalScheme),
            AccessVerdict::allowed);
  EXPECT_EQ(check_access(config.policy, {"list_popouts", "popout-x", terminal},
                         config.site_origin, kLocalScheme),
            AccessVerdict::allowed);
  EXPECT_EQ(check_access(config.policy, {"list_popouts", "main", "https://attacker.test/terminal"},
                         config.site_origin, kLocalScheme),
            AccessVerdict::page_not_allowed);
  EXPECT_EQ(check_access(config.policy, {"list_popouts", "other", terminal}, config.site_origin,
                         kLocalScheme),
            AccessVerdict::window_not_allowed);
}

}  // namespace
}  // namespace corvan::gtk
