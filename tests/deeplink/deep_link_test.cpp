/*
 * Follows a corvan: link from each way it can arrive to the requests made on the main window.
 * auth_handoff_address turns a link into a web address, and handle_deep_link loads that address
 * and brings the window forward. Notifications, start-up URLs and second launches are then tested
 * as different sources of the same links, each with its own rule for bad input. An in-memory host
 * logs the window calls in order, and work started off the main thread shows up in that log only
 * after run_pending_main_tasks().
 */
#include "deeplink/deep_link.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "deeplink/second_launch.h"
#include "support/in_memory_host.h"

namespace corvan::deeplink {
namespace {

// The question mark stays even when no parameter survives, so a link with nothing usable is
// expected to give exactly this string.
const std::string kAuth = "https://app.corvan.example/auth/desktop?";

// Repeats a piece of several characters such as "%FF", which the count-and-character constructor
// of std::string cannot do.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// ---- the address ----

struct AddressCase {
  const char* name;
  std::string incoming;
  std::optional<std::string> address;  // nullopt: ignored
};

class AuthAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AuthAddressTest, KeepsOnlyVettedCodeAndNext) {
  EXPECT_EQ(auth_handoff_address("https://app.corvan.example", GetParam().incoming), GetParam().address);
}

// A parameter that fails a check is dropped by itself; the whole link is ignored only when it
// lacks the corvan scheme. Limits count decoded bytes, before the value is encoded again. For
// next, "/terminal" is 9 bytes, so 291 more make 300 and pass, while 292 make 301 and are dropped.
// For code the limit is 80: each invalid %FF becomes a three-byte replacement character, so 27 of
// them make 81 and fail, while 26 plus "ab" make exactly 80 and pass.
INSTANTIATE_TEST_SUITE_P(
    Cases, AuthAddressTest,
    ::testing::Values(
        AddressCase{"no_query", "corvan://auth", kAuth},
        AddressCase{"empty_query", "corvan://auth?", kAuth},
        AddressCase{"nothing_qualifies", "corvan://auth?state=1&x=2", kAuth},
        AddressCase{"next_slashes_encoded", "corvan://auth?next=/terminal/markets&x=1",
                    kAuth + "next=%2Fterminal%2Fmarkets"},
        AddressCase{"code_and_next_in_order", "corvan://cb?next=/terminal&code=abc",
                    kAuth + "next=%2Fterminal&code=abc"},
        AddressCase{"code_80_bytes", "corvan://x?code=" + std::string(80, 'c'), kAuth + "code=" + std::string(80, 'c')},
        AddressCase{"code_81_bytes", "corvan://x?code=" + std::string(81, 'c'), kAuth},
        AddressCase{"code_empty_with_equals", "corvan://x?code=", kAuth + "code="},
        AddressCase{"code_empty_without_equals", "corvan://x?code", kAuth + "code="},
        AddressCase{"two_codes", "corvan://x?code=a&code=b", kAuth + "code=a&code=b"},
        AddressCase{"name_case_matters", "corvan://x?Code=a&NEXT=/terminal", kAuth},
        AddressCase{"encoded_name_counts", "corvan://x?%63ode=a", kAuth + "code=a"},
        AddressCase{"next_alone", "corvan://x?next=/terminal", kAuth + "next=%2Fterminal"},
        AddressCase{"next_prefix_test", "corvan://x?next=/terminalX", kAuth + "next=%2FterminalX"},
        AddressCase{"next_300_bytes", "corvan://x?next=/terminal" + std::string(291, 'n'),
                    kAuth + "next=%2Fterminal" + std::string(291, 'n')},
        AddressCase{"next_301_bytes", "corvan://x?next=/terminal" + std::string(292, 'n'), kAuth},
        AddressCase{"next_other_case", "corvan://x?next=/Terminal", kAuth},
        AddressCase{"next_without_slash", "corvan://x?next=terminal/x", kAuth},
        AddressCase{"next_double_slash", "corvan://x?next=//terminal", kAuth},
        AddressCase{"next_absolute", "corvan://x?next=https://evil.example/terminal", kAuth},
        AddressCase{"plus_is_space", "corvan://x?code=a+b", kAuth + "code=a+b"},
        AddressCase{"encoded_plus", "corvan://x?code=a%2Bb", kAuth + "code=a%2Bb"},
        AddressCase{"space_and_symbols", "corvan://x?code=a b*-._~", kAuth + "code=a+b*-._%7E"},
        AddressCase{"invalid_utf8_becomes_replacement", "corvan://x?code=%FF", kAuth + "code=%EF%BF%BD"},
        AddressCase{"replacements_count_three_bytes", "corvan://x?code=" + repeat("%FF", 27), kAuth},
        AddressCase{"replacements_within_limit", "corvan://x?code=" + repeat("%FF", 26) + "ab",
                    kAuth + "code=" + repeat("%EF%BF%BD", 26) + "ab"},
        AddressCase{"utf8_passes_encoded", "corvan://x?next=/terminal/%C3%A9", kAuth + "next=%2Fterminal%2F%C3%A9"},
        AddressCase{"fragment_ends_query", "corvan://x?next=/terminal#code=zzz", kAuth + "next=%2Fterminal"},
        AddressCase{"capital_scheme", "CORVAN://x?code=1", kAuth + "code=1"},
        AddressCase{"no_slashes", "corvan:x?code=1", kAuth + "code=1"},
        AddressCase{"scheme_only", "corvan://", kAuth},
        AddressCase{"other_scheme", "https://app.corvan.example/?code=1", std::nullopt},
        AddressCase{"similar_scheme", "corvanx://x?code=1", std::nullopt},
        AddressCase{"not_a_url", "code=1", std::nullopt},
        AddressCase{"empty", "", std::nullopt}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// Scheme, host and port are all taken from the origin passed in, so a local http origin gives a
// local http address.
TEST(AuthAddress, LoopbackOriginKeepsItsPort) {
  EXPECT_EQ(auth_handoff_address("http://127.0.0.1:47615", "corvan://x?code=1"),
            std::optional<std::string>("http://127.0.0.1:47615/auth/desktop?code=1"));
}

// ---- the main window ----

class DeepLinkHostTest : public ::testing::Test {
 protected:
  DeepLinkHostTest() { host_.add_window("main", "https://app.corvan.example/terminal"); }
  // Runs after every test of this fixture and of those derived from it, so a window call made on
  // the wrong thread fails a test even if its own expectations hold.
  ~DeepLinkHostTest() override { EXPECT_TRUE(host_.threading_violations().empty()); }

  // Keeps the order of the log but leaves out lookups such as has_window, so tests compare just
  // the calls that change the window.
  std::vector<std::string> requests() const { return host_.calls({"navigate", "unminimize", "focus"}); }

  host::InMemoryHost host_;
  const AppConfig& config_ = host::example_config();
};

TEST_F(DeepLinkHostTest, LoadsTheAddressThenBringsTheWindowForward) {
  // Starts minimised, so that the unminimize request has a visible effect to check below.
  host_.minimise("main");
  handle_deep_link(host_, config_, "corvan://x?code=1");
  EXPECT_EQ(requests(), (std::vector<std::string>{"navigate main " + kAuth + "code=1", "unminimize main",
                                                  "focus main"}));
  auto main = host_.window("main");
  EXPECT_EQ(main->url, kAuth + "code=1");
  EXPECT_FALSE(main->minimised);
  EXPECT_TRUE(main->focused);
}

TEST_F(DeepLinkHostTest, FailingRequestsDoNotStopTheNextOnes) {
  // A failed request is still logged, which is why the expected list names all three calls
  // although two of them fail.
  host_.fail(host::Operation::navigate);
  host_.fail(host::Operation::unminimize);
  handle_deep_link(host_, config_, "corvan://x");
  EXPECT_EQ(requests(), (std::vector<std::string>{"navigate main " + kAuth, "unminimize main", "focus main"}));
}

TEST_F(DeepLinkHostTest, WithoutAMainWindowNothingHappens) {
  host_.destroy("main");
  // Another window stays open to show that a link is not sent to some other window when main is
  // gone.
  host_.add_window("popout-a");
  handle_deep_link(host_, config_, "corvan://x?code=1");
  EXPECT_TRUE(requests().empty());
}

TEST_F(DeepLinkHostTest, BadUrlsTouchNoWindow) {
  for (std::string_view bad : {"", "corvan", "http://x/?code=1", "corvan ://x", "\xff"}) {
    handle_deep_link(host_, config_, bad);
  }
  // Includes has_window because a bad URL must be turned down before the main window is even
  // looked up.
  EXPECT_TRUE(host_.calls({"has_window", "navigate", "unminimize", "focus"}).empty());
}

TEST_F(DeepLinkHostTest, FromABackgroundThreadTheRequestsWaitForTheMainThreadInOrder) {
  std::thread([&] {
    handle_deep_link(host_, config_, "corvan://x?code=1");
    handle_deep_link(host_, config_, "corvan://x?code=2");
  }).join();
  // The thread has been joined, so an empty log means that the requests are queued, not that they
  // are late. Two links then give two tasks, one for each link with its three requests.
  EXPECT_TRUE(requests().empty());
  EXPECT_EQ(host_.run_pending_main_tasks(), 2u);
  EXPECT_EQ(host_.calls({"navigate"}), (std::vector<std::string>{"navigate main " + kAuth + "code=1",
                                                                 "navigate main " + kAuth + "code=2"}));
}

// ---- notifications ----

struct NotificationCase {
  const char* name;
  std::string payload;
  // Bare addresses, to which the test adds the "navigate main " prefix; an empty list means that
  // the payload must cause no navigation.
  std::vector<std::string> navigations;
};

class NotificationTest : public DeepLinkHostTest, public ::testing::WithParamInterface<NotificationCase> {};

// Runs on the main thread, so the navigations are in the log as soon as the call returns, with no
// pending tasks to run.
TEST_P(NotificationTest, AllOrNothing) {
  on_deep_link_notification(host_, config_, GetParam().payload);
  std::vector<std::string> expected;
  for (const std::string& address : GetParam().navigations) expected.push_back("navigate main " + address);
  EXPECT_EQ(host_.calls({"navigate"}), expected);
}

// The whole payload is checked before the first link is handled: in one_invalid_url_spoils_all the
// good first link must not be loaded either. A valid URL with another scheme is no such error and
// is merely skipped. The 10000 nested brackets are well-formed JSON, yet must end in no navigation
// like any other array that holds something besides strings.
INSTANTIATE_TEST_SUITE_P(
    Cases, NotificationTest,
    ::testing::Values(
        NotificationCase{"one", R"(["corvan://x?code=1"])", {kAuth + "code=1"}},
        NotificationCase{"two_in_order", R"(["corvan://x?code=1","corvan://x?code=2"])",
                         {kAuth + "code=1", kAuth + "code=2"}},
        NotificationCase{"white_space_around", " \n[\"corvan://x?code=1\"]\t", {kAuth + "code=1"}},
        NotificationCase{"capital_scheme", R"(["CORVAN://x?code=1"])", {kAuth + "code=1"}},
        NotificationCase{"other_scheme_is_ignored_alone", R"(["https://a.example/","corvan://x?code=1"])",
                         {kAuth + "code=1"}},
        NotificationCase{"empty_array", "[]", {}},
        NotificationCase{"one_invalid_url_spoils_all", R"(["corvan://x?code=1","not a url"])", {}},
        NotificationCase{"a_number_spoils_all", R"(["corvan://x?code=1",1])", {}},
        NotificationCase{"not_an_array", R"("corvan://x?code=1")", {}},
        NotificationCase{"object", R"({"url":"corvan://x?code=1"})", {}},
        NotificationCase{"trailing_characters", R"(["corvan://x?code=1"]x)", {}},
        NotificationCase{"nested_array", R"([["corvan://x?code=1"]])", {}},
        NotificationCase{"deeply_nested", std::string(10000, '[') + std::string(10000, ']'), {}},
        NotificationCase{"not_json", "corvan://x?code=1", {}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// ---- start-up URLs ----

TEST_F(DeepLinkHostTest, StartupUrlsAreHandledInOrder) {
  // Unlike in a notification, a bad entry is skipped alone: "nonsense" sits between two good links
  // and both are still loaded. The scheme may be written in capitals here too.
  host_.set_startup_deep_link_urls(std::vector<std::string>{"corvan://x?code=1", "nonsense", "Corvan://y?code=2"});
  handle_startup_deep_links(host_, config_);
  EXPECT_EQ(host_.calls({"navigate"}), (std::vector<std::string>{"navigate main " + kAuth + "code=1",
                                                                 "navigate main " + kAuth + "code=2"}));
}

TEST_F(DeepLinkHostTest, NoStartupUrlsOrAFailingReceiverDoNothing) {
  handle_startup_deep_links(host_, config_);
  host_.set_startup_deep_link_urls(std::nullopt);
  handle_startup_deep_links(host_, config_);
  // A good link is set before the receiver is made to fail, so the empty log can only come from
  // the failure and not from a lack of links.
  host_.set_startup_deep_link_urls(std::vector<std::string>{"corvan://x"});
  host_.fail(host::Operation::current_deep_link_urls);
  handle_startup_deep_links(host_, config_);
  EXPECT_TRUE(requests().empty());
}

// ---- second launches ----

struct LaunchCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> requests;
};

class SecondLaunchTest : public DeepLinkHostTest, public ::testing::WithParamInterface<LaunchCase> {
 protected:
  SecondLaunchTest() {
    // Connects the host's second-launch callback to the code under test, so a test has only to
    // call second_launch() with arguments.
    host_.register_single_instance([this](std::vector<std::string> args, std::string directory) {
      on_second_launch(host_, config_, args, directory);
    });
  }
};

// Reads the log twice: it must be empty straight after the launch, then complete and in order once
// the pending tasks have run.
TEST_P(SecondLaunchTest, HandsUrlsOnThenBringsTheMainWindowForward) {
  host_.second_launch(GetParam().args, "/home/user");
  EXPECT_TRUE(requests().empty()) << "window requests run on the main thread";
  host_.run_pending_main_tasks();
  EXPECT_EQ(requests(), GetParam().requests);
}

// Expected after every launch, even one without a URL, so starting the program again always brings
// the existing window forward.
const std::vector<std::string> kForward = {"unminimize main", "focus main"};
// Each link brings the window forward itself and the launch does so once more at the end. One link
// therefore gives five requests (navigate, unminimize, focus, unminimize, focus) and two links
// give eight.
std::vector<std::string> handed(std::vector<std::string> navigations) {
  std::vector<std::string> out;
  for (const std::string& address : navigations) {
    out.insert(out.end(), {"navigate main " + address, "unminimize main", "focus main"});
  }
  out.insert(out.end(), kForward.begin(), kForward.end());
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SecondLaunchTest,
    ::testing::Values(
        LaunchCase{"no_arguments", {"/usr/bin/corvan"}, kForward},
        LaunchCase{"nothing_at_all", {}, kForward},
        LaunchCase{"one_url", {"/usr/bin/corvan", "corvan://x?code=1"}, handed({kAuth + "code=1"})},
        LaunchCase{"two_urls_in_order", {"/usr/bin/corvan", "corvan://x?code=1", "--flag", "corvan://x?code=2"},
                   handed({kAuth + "code=1", kAuth + "code=2"})},
        LaunchCase{"argument_zero_counts", {"corvan://x?code=0"}, handed({kAuth + "code=0"})},
        LaunchCase{"capital_scheme_not_handed", {"/usr/bin/corvan", "CORVAN://x?code=1"}, kForward},
        LaunchCase{"without_slashes_not_handed", {"/usr/bin/corvan", "corvan:x?code=1"}, kForward},
        LaunchCase{"scheme_alone", {"/usr/bin/corvan", "corvan://"}, handed({kAuth})},
        LaunchCase{"replacement_characters", {"/usr/bin/corvan", "corvan://x?code=\xef\xbf\xbd"},
                   handed({kAuth + "code=%EF%BF%BD"})}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(DeepLinkHostTest, ASecondLaunchWithoutMainWindowDoesNothing) {
  // Registered by hand because this test uses the base fixture, which does not connect the
  // callback.
  host_.register_single_instance([this](std::vector<std::string> args, std::string directory) {
    on_second_launch(host_, config_, args, directory);
  });
  host_.destroy("main");
  host_.second_launch({"/usr/bin/corvan", "corvan://x?code=1"}, "");
  // Without this step the log would be empty merely because the work was still queued, and the
  // check below would prove nothing.
  host_.run_pending_main_tasks();
  EXPECT_TRUE(requests().empty());
}

}  // namespace
}  // namespace corvan::deeplink
