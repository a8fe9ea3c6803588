/*
 * Checks how a saved record becomes a window, and how saved records are restored at the next
 * start. open_popout_window returns an error text or nothing, and the in-memory host logs each
 * call as a line of text, so the tests compare that line to see size, place, zoom and title
 * together. restore_saved_popouts goes through the map, opens what is valid, and returns how many
 * windows are open as a result. Neither changes a record, so several tests also compare the file
 * byte for byte.
 */
#include "popouts/popout_windows.h"

#include <gtest/gtest.h>

#include "popouts/popout_fixture.h"

namespace corvan::popouts {
namespace {

class PopoutWindowsTest : public PopoutFixture {};

// The adjacent literals are joined with nothing between them, so the space that ends the first
// line is part of the expected text.
constexpr std::string_view kUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Version/17.0 Safari/605.1.15 CorvanDesktop/0.5";
// The start shared by the successful cases below, up to the space before the title; each case adds
// the rest of the logged call.
const std::string kWindow = "create_window popout-k url=https://app.corvan.example/terminal/popout ";

// Each case expects either a created window or an error, not both, so one of the two last members
// is empty.
struct OptionsCase {
  const char* name;
  std::string record;
  std::optional<std::string> created;  // the host's record of the call; nullopt: none
  std::optional<std::string> error;
};

class OpenWindowTest : public PopoutFixture, public ::testing::WithParamInterface<OptionsCase> {};

TEST_P(OpenWindowTest, BuildsTheWindowFromTheRecord) {
  const OptionsCase& c = GetParam();
  // The record must be valid JSON even where it is a bad record: the bare string in the last case
  // parses, then fails as a record.
  auto record = json::parse_strict(c.record);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(open_popout_window(context_, "k", *record), c.error);
  auto created = host_.calls({"create_window"});
  if (c.created) {
    ASSERT_EQ(created.size(), 1u);
    // The whole line is compared, so an option that should be absent, such as a refused zoom,
    // fails the test as well.
    EXPECT_EQ(created[0], *c.created);
    auto window = host_.window("popout-k");
    ASSERT_TRUE(window.has_value());
    // The logged line has no user agent, so it is checked on the window itself.
    EXPECT_EQ(window->options.user_agent, kUserAgent);
  } else {
    EXPECT_TRUE(created.empty());
  }
}

// Bad members fall back one by one: with w "wide" and h 300 the window is 520x300. A size below
// the minimum is raised, so 100 by 100.5 becomes 320x220. Zoom from 0.5 to 3 inclusive is passed
// on; 0.49 or 3.01 is dropped, not clamped. A place needs both x and y. A missing title gets the
// default, but an empty one is kept, and 200 characters stay whole because titles are cut when
// recorded, not here. A bad path is an error and creates nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenWindowTest,
    ::testing::Values(
        OptionsCase{"defaults", R"({"path":"/terminal/popout","title":"T"})",
                    kWindow + "title=T size=520x380 min=320x220 pos=centred on_top=0 resizable=1 titlebar=transparent",
                    std::nullopt},
        OptionsCase{"below_minimum", R"({"path":"/terminal/popout","title":"T","w":100,"h":100.5})",
                    kWindow + "title=T size=320x220 min=320x220 pos=centred on_top=0 resizable=1 titlebar=transparent",
                    std::nullopt},
        OptionsCase{"size_of_wrong_type", R"({"path":"/terminal/popout","title":"T","w":"wide","h":300})",
                    kWindow + "title=T size=520x300 min=320x220 pos=centred on_top=0 resizable=1 titlebar=transparent",
                    std::nullopt},
        OptionsCase{"fractional_size_and_place",
                    R"({"path":"/terminal/popout","title":"T","w":640.5,"h":480,"x":10.5,"y":-20})",
                    kWindow + "title=T size=640.5x480 min=320x220 pos=10.5,-20 on_top=0 resizable=1 titlebar=transparent",
                    std::nullopt},
        OptionsCase{"zoom_kept", R"({"path":"/terminal/popout","title":"T","zoom":1.5})",
                    kWindow + "title=T size=520x380 min=320x220 pos=centred on_top=0 resizable=1 titlebar=transparent zoom=1.5",
                    std::nullopt},
        OptionsCase{"zoom_integer", R"({"path":"/terminal/popout","title":"T","zoom":2})",
                    kWindow + "title=T size=520x380 min=320x220 pos=centred on_top=0 resizable=1 titlebar=transparent zoom=2",
                    std::nullopt},
        OptionsCase{"zoom_at_least", R"({"path":"/terminal/popout","title":"T","zoom":0.5})",
                    kWindow + "title=T size=520x380 min=320x220 pos=centred on_top=0 resizable=1 titlebar=transparent zoom=0.5",
                    std::nullopt},
        OptionsCase{"zoom_at_most", R"({"path":"/terminal/popout","title":"T","zoom":3})",
                    kWindow + "title=T size=520x380 min=320x220 pos=centred on_top=0 resizable=1 titlebar=transparent zoom=3",
                    std::nullopt},
        OptionsCase{"zoom_below", R"({"path":"/terminal/popout","title":"T","zoom":0.49})",
                    kWindow + "title=T size=520x380 min=320x220 pos=centred on_top=0 resizable=1 titlebar=transparent",
                    std::nullopt},
        OptionsCase{"zoom_above", R"({"path":"/terminal/popout","title":"T","zoom":3.01})",
                    kWindow + "title=T size=520x380 min=320x220 pos=centred on_top=0 resizable=1 titlebar=transparent",
                    std::nullopt},
        OptionsCase{"zoom_ten", R"({"path":"/terminal/popout","title":"T","zoom":10})",
                    kWindow + "title=T size=520x380 min=320x220 pos=centred on_top=0 resizable=1 titlebar=transparent",
                    std::nullopt},
        OptionsCase{"zoom_negative", R"({"path":"/terminal/popout","title":"T","zoom":-1.25})",
                    kWindow + "title=T size=520x380 min=320x220 pos=centred on_top=0 resizable=1 titlebar=transparent",
                    std::nullopt},
        OptionsCase{"zoom_string", R"({"path":"/terminal/popout","title":"T","zoom":"1.5"})",
                    kWindow + "title=T size=520x380 min=320x220 pos=centred on_top=0 resizable=1 titlebar=transparent",
                    std::nullopt},
        OptionsCase{"zoom_nan_text", R"({"path":"/terminal/popout","title":"T","zoom":"NaN"})",
                    kWindow + "title=T size=520x380 min=320x220 pos=centred on_top=0 resizable=1 titlebar=transparent",
                    std::nullopt},
        OptionsCase{"zoom_null", R"({"path":"/terminal/popout","title":"T","zoom":null})",
                    kWindow + "title=T size=520x380 min=320x220 pos=centred on_top=0 resizable=1 titlebar=transparent",
                    std::nullopt},
        OptionsCase{"zoom_object", R"({"path":"/terminal/popout","title":"T","zoom":{"v":2}})",
                    kWindow + "title=T size=520x380 min=320x220 pos=centred on_top=0 resizable=1 titlebar=transparent",
                    std::nullopt},
        OptionsCase{"x_without_y_is_centred", R"({"path":"/terminal/popout","title":"T","x":10})",
                    kWindow + "title=T size=520x380 min=320x220 pos=centred on_top=0 resizable=1 titlebar=transparent",
                    std::nullopt},
        OptionsCase{"on_top", R"({"path":"/terminal/popout","title":"T","onTop":true})",
                    kWindow + "title=T size=520x380 min=320x220 pos=centred on_top=1 resizable=1 titlebar=transparent",
                    std::nullopt},
        OptionsCase{"on_top_of_wrong_type", R"({"path":"/terminal/popout","title":"T","onTop":1})",
                    kWindow + "title=T size=520x380 min=320x220 pos=centred on_top=0 resizable=1 titlebar=transparent",
                    std::nullopt},
        OptionsCase{"title_missing", R"({"path":"/terminal/popout"})",
                    kWindow + "title=Corvan Rizarodu size=520x380 min=320x220 pos=centred on_top=0 resizable=1 titlebar=transparent",
                    std::nullopt},
        OptionsCase{"title_of_wrong_type", R"({"path":"/terminal/popout","title":["T"]})",
                    kWindow + "title=Corvan Rizarodu size=520x380 min=320x220 pos=centred on_top=0 resizable=1 titlebar=transparent",
                    std::nullopt},
        OptionsCase{"title_empty", R"({"path":"/terminal/popout","title":""})",
                    kWindow + "title= size=520x380 min=320x220 pos=centred on_top=0 resizable=1 titlebar=transparent",
                    std::nullopt},
        OptionsCase{"long_saved_title_used_whole",
                    R"({"path":"/terminal/popout","title":")" + std::string(200, 'x') + "\"}",
                    kWindow + "title=" + std::string(200, 'x') +
                        " size=520x380 min=320x220 pos=centred on_top=0 resizable=1 titlebar=transparent",
                    std::nullopt},
        OptionsCase{"path_missing", R"({"title":"T"})", std::nullopt,
                    "only Rizarodu pop-out pages can be opened"},
        OptionsCase{"path_of_wrong_type", R"({"path":5})", std::nullopt,
                    "only Rizarodu pop-out pages can be opened"},
        OptionsCase{"path_not_a_popout_page", R"({"path":"/terminal/markets"})", std::nullopt,
                    "only Rizarodu pop-out pages can be opened"},
        OptionsCase{"record_not_an_object", R"("/terminal/popout")", std::nullopt,
                    "only Rizarodu pop-out pages can be opened"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(PopoutWindowsTest, AnExistingWindowIsOnlyBroughtForward) {
  auto first = json::parse_strict(R"({"path":"/terminal/popout","title":"T"})");
  ASSERT_FALSE(open_popout_window(context_, "k", *first).has_value());
  host_.minimise("popout-k");
  // Clears the calls of the first open, so the list below holds just those of the second.
  host_.clear_calls();

  auto changed = json::parse_strict(R"({"path":"/terminal/popout/other","title":"New","onTop":true})");
  EXPECT_FALSE(open_popout_window(context_, "k", *changed).has_value());
  // The full list of calls in order: the window is restored before it gets the focus, and nothing
  // is created or changed.
  EXPECT_EQ(host_.calls(), (std::vector<std::string>{"has_window popout-k", "unminimize popout-k",
                                                      "focus popout-k"}));
  auto window = host_.window("popout-k");
  EXPECT_FALSE(window->minimised);
  EXPECT_TRUE(window->focused);
  // The new title and onTop in the second record had no effect; the window keeps what it was
  // created with.
  EXPECT_EQ(window->options.title, "T");
  EXPECT_FALSE(window->always_on_top);
}

TEST_F(PopoutWindowsTest, FailuresToBringForwardAreIgnored) {
  host_.add_window("popout-k");
  host_.fail(host::Operation::unminimize);
  host_.fail(host::Operation::focus);
  // The empty record has no path and would be refused for a new window. With the window already
  // there, the record is not judged at all.
  EXPECT_FALSE(open_popout_window(context_, "k", json::Json::object()).has_value());
  // The focus is still tried after the first step failed, and neither failure reaches the caller.
  EXPECT_EQ(host_.calls({"unminimize", "focus"}).size(), 2u);
}

TEST_F(PopoutWindowsTest, TheHostsErrorTextIsGivenBack) {
  host_.fail(host::Operation::create_window, "no display");
  auto record = json::parse_strict(R"({"path":"/terminal/popout"})");
  EXPECT_EQ(open_popout_window(context_, "k", *record), std::optional<std::string>("no display"));
}

struct ScreenCase {
  const char* name;
  std::vector<host::LogicalRect> monitors;
  std::string place;  // "x,y" of the record
  std::string expected_pos;
};

class OffScreenTest : public PopoutFixture, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(OffScreenTest, APlaceOnNoMonitorIsCentredAndTheRecordKept) {
  const ScreenCase& c = GetParam();
  host_.set_monitor_work_areas(c.monitors);
  // Written compactly and with sorted keys, just as the writer would do it, and with the place
  // split at its comma: "100,50" becomes "x":100,"y":50.
  const std::string saved = R"({"k":{"h":400,"path":"/terminal/popout","title":"T","w":600,)" +
                            std::string("\"x\":") + c.place.substr(0, c.place.find(',')) + ",\"y\":" +
                            c.place.substr(c.place.find(',') + 1) + "}}";
  put(saved);
  // A window moved to the centre still counts as restored.
  EXPECT_EQ(restore_saved_popouts(context_), 1u);
  auto created = host_.calls({"create_window"});
  ASSERT_EQ(created.size(), 1u);
  // The spaces on both sides make the match exact, so "100,50" cannot match a place such as
  // "100,500".
  EXPECT_NE(created[0].find(" pos=" + c.expected_pos + " "), std::string::npos) << created[0];
  EXPECT_EQ(file(), saved) << "restoring changes no record";
}

const std::vector<host::LogicalRect> kOneMonitor = {{0, 0, 1920, 1040}};
// Each rectangle is x, y, width and height. The second monitor runs from 1920 to 4480 across and
// from -200 to 1200 down, so its upper part has negative y.
const std::vector<host::LogicalRect> kTwoMonitors = {{0, 0, 1920, 1040}, {1920, -200, 2560, 1400}};

// The window is 600 by 400 and must overlap a work area, not just touch it. At x = -600 its right
// edge is at 0, and at y = -400 its bottom edge is at 0, so both are centred, as is x = 1920. At
// 1900,1000 a corner of 20 by 40 is visible and that is enough. With no monitors reported, the
// saved place is used as it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, OffScreenTest,
    ::testing::Values(ScreenCase{"on_screen", kOneMonitor, "100,50", "100,50"},
                      ScreenCase{"right_of_the_screen", kOneMonitor, "5000,50", "centred"},
                      ScreenCase{"left_of_the_screen", kOneMonitor, "-600,50", "centred"},
                      ScreenCase{"above_the_screen", kOneMonitor, "100,-400", "centred"},
                      ScreenCase{"partly_visible", kOneMonitor, "1900,1000", "1900,1000"},
                      ScreenCase{"just_touching_the_edge", kOneMonitor, "1920,0", "centred"},
                      ScreenCase{"on_the_second_monitor", kTwoMonitors, "3000,-100", "3000,-100"},
                      ScreenCase{"monitor_unplugged", kOneMonitor, "3000,-100", "centred"},
                      ScreenCase{"host_cannot_tell", {}, "-50000,50000", "-50000,50000"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(PopoutWindowsTest, RestoreOpensValidRecordsInKeyOrderAndWritesNothing) {
  // Four of the seven members must be skipped: "b" has a path outside the pop-out pages, "bad.key"
  // and the empty key are not valid keys, and "s" is not a record.
  const std::string saved =
      R"({ "c" : {"path":"/terminal/popout/c"}, "a" : {"path":"/terminal/popout/a"},)"
      R"( "b" : {"path":"/elsewhere"}, "bad.key" : {"path":"/terminal/popout"},)"
      R"( "" : {"path":"/terminal/popout"}, "s" : "not a record", "d" : {"path":"/terminal/popout/d"} })";
  put(saved);
  host_.add_window("popout-d");  // already open: brought forward, counts
  EXPECT_EQ(restore_saved_popouts(context_), 3u);
  auto created = host_.calls({"create_window"});
  // The count of 3 is "a", "c" and "d", but "d" already has a window, so just two are created. "a"
  // comes first although the file lists "c" first.
  ASSERT_EQ(created.size(), 2u);
  EXPECT_TRUE(created[0].starts_with("create_window popout-a url=https://app.corvan.example/terminal/popout/a "));
  EXPECT_TRUE(created[1].starts_with("create_window popout-c url=https://app.corvan.example/terminal/popout/c "));
  // Only the window that was already open is given the focus by the restore.
  EXPECT_EQ(host_.calls({"focus"}), std::vector<std::string>{"focus popout-d"});
  EXPECT_FALSE(host_.window("popout-bad.key").has_value());
  EXPECT_FALSE(host_.window("popout-").has_value());
  EXPECT_EQ(file(), saved);
}

TEST_F(PopoutWindowsTest, RestoreCarriesOnPastFailingWindows) {
  put(R"({"a":{"path":"/terminal/popout"},"b":{"path":"/terminal/popout"}})");
  // First the host reports an error, then below it throws; in both rounds the second record must
  // still get its turn.
  host_.fail(host::Operation::create_window, "refused");
  EXPECT_EQ(restore_saved_popouts(context_), 0u);
  host_.throw_from(host::Operation::create_window);
  EXPECT_EQ(restore_saved_popouts(context_), 0u);
  // Two records in two rounds make four attempts, so neither kind of failure ended a round early.
  EXPECT_EQ(host_.calls({"create_window"}).size(), 4u);
  host_.succeed(host::Operation::create_window);
  EXPECT_EQ(restore_saved_popouts(context_), 2u);
  // The records of windows that could not be opened are kept, which is why the third restore could
  // open both.
  EXPECT_EQ(file(), R"({"a":{"path":"/terminal/popout"},"b":{"path":"/terminal/popout"}})");
}

TEST_F(PopoutWindowsTest, RestoreWithNothingSavedOpensNothing) {
  EXPECT_EQ(restore_saved_popouts(context_), 0u);
  EXPECT_TRUE(host_.calls({"create_window"}).empty());
  // A missing file reads as an empty map, and restoring does not create it.
  EXPECT_FALSE(file().has_value());
}

}  // namespace
}  // namespace corvan::popouts
