/*
 * Runs the whole program against an in-memory host and a temporary home directory, then checks the
 * host's log of calls and the state files left behind. A test prepares files and host behaviour
 * first, because run_program does the start-up, the session and the shutdown in one call. Anything
 * that must happen while the program is running goes into a session callback handed to the host
 * beforehand. Tests of a restart run a second host over the same home, so the files are all that
 * passes between the two runs.
 */
#include "shell/startup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>

#include "support/in_memory_host.h"
#include "../prefs/temp_home.h"

namespace corvan::shell {
namespace {

using host::InMemoryHost;

// The example configuration, not the built-in one, which is why the addresses below are on
// app.corvan.example.
const AppConfig& config() { return host::example_config(); }

// Copies the image into a vector, because spans have no == and the icon is to be compared by
// content.
std::vector<std::uint8_t> bytes(std::span<const std::uint8_t> image) { return {image.begin(), image.end()}; }

class StartupTest : public ::testing::Test {
 protected:
  // Runs after each test body, so every test of this fixture also checks the thread use of host_.
  // Tests that create further hosts have to check those themselves.
  ~StartupTest() override { EXPECT_TRUE(host_.threading_violations().empty()); }

  // Whether popouts.json comes to satisfy `holds`: the program's writer thread writes
  // a change shortly after it is made. Waits for that, not for a time (the bound is
  // only there so that a fault ends the test).
  bool written(const std::function<bool(const std::string&)>& holds) const {
    for (int i = 0; i < 30000; ++i) {
      // A file that does not exist yet counts as "not yet", the same as one whose content does not
      // satisfy the predicate.
      if (auto file = home_.read("popouts.json"); file && holds(*file)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  // Declared before host_, so HOME already points at the temporary directory when the host is
  // created and is put back only after the host is gone.
  corvan::testing::TempHome home_;
  InMemoryHost host_;
};

TEST_F(StartupTest, RegistersSixThingsInOrderThenBuildsAndRuns) {
  // Any value other than 0 would do: it shows that the host's exit status is passed on and not
  // replaced by a fixed success.
  host_.set_exit_status(7);
  EXPECT_EQ(run_program(host_, config()), 7);
  const std::vector<std::string> calls = host_.calls();
  // Guards the range of eight taken below. Only these first calls are fixed here; what follows
  // them is left to other tests.
  ASSERT_GE(calls.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 8),
            (std::vector<std::string>{"register_single_instance", "register_deep_link_receiver corvan",
                                      "register_command_handler", "register_window_event_handler",
                                      "register_setup", "register_main_window_options", "build", "run"}));
}

TEST_F(StartupTest, AFreshStartShowsTheMainWindowOnlyAndWritesNothing) {
  EXPECT_EQ(run_program(host_, config()), 0);
  EXPECT_EQ(host_.calls({"create_window"}),
            std::vector<std::string>{"create_window main url=https://app.corvan.example/terminal "
                                     "title=Corvan Rizarodu size=1440x900 min=1100x700 pos=centred on_top=0 "
                                     "resizable=1 titlebar=standard"});
  EXPECT_EQ(host_.app_icon_changes(), 0);
  EXPECT_TRUE(host_.calls({"navigate"}).empty());
  // The temporary home starts without a state directory, so even creating an empty one would fail
  // this check.
  EXPECT_FALSE(std::filesystem::exists(home_.state_dir()));
}

TEST_F(StartupTest, AHandedOverLaunchEndsWithZeroAndDoesNothingElse) {
  // Both files would have a visible effect in a normal start, a pop-out and a dark icon. Their
  // absence below therefore shows that the set-up step did not run.
  home_.write("popouts.json", R"({"a":{"path":"/terminal/popout"}})");
  home_.write("prefs.json", R"({"appIcon":"dark"})");
  host_.set_build_result({host::BuildOutcome::handed_over, {}});
  EXPECT_EQ(run_program(host_, config()), 0);
  // With "build" as the last call, "run" was never reached.
  EXPECT_EQ(host_.calls().back(), "build");
  EXPECT_TRUE(host_.window_labels().empty());
  EXPECT_EQ(host_.app_icon_changes(), 0);
}

TEST(StartupDeathTest, AFailedBuildIsFatalWithTheProductsMessage) {
  // This style runs the death test in a freshly started process, so threads alive in the parent do
  // not matter.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    std::string_view product;
    std::string description;
  };
  // An empty description still keeps the separator: the second case expects "error while running
  // Other Name: " and a newline. Both texts go into a regular expression unescaped, so a new case
  // must not contain special characters.
  const Case cases[] = {{"Corvan Rizarodu", "the display cannot be opened"}, {"Other Name", ""}};
  for (const Case& c : cases) {
    AppConfig named = config();
    named.product_name = c.product;
    EXPECT_EXIT(
        {
          InMemoryHost host;
          host.set_build_result({host::BuildOutcome::failed, c.description});
          run_program(host, named);
          std::exit(0);  // not reached: the failure must end the process with status 1
        },
        ::testing::ExitedWithCode(1),
        "^error while running " + std::string(c.product) + ": " + c.description + "\n$");
  }
}

TEST_F(StartupTest, SetupAppliesTheIconThenListensThenRestoresThenHandsOnStartupUrls) {
  home_.write("prefs.json", R"({"appIcon":"dark"})");
  // The records are out of order and one is unusable, so the test shows that windows are restored
  // in key order, a before b, and that "bad key" is skipped without stopping the others.
  home_.write("popouts.json",
              R"({"b":{"path":"/terminal/popout/b","x":10,"y":20},"a":{"path":"/terminal/popout/a"},"bad key":{}})");
  // Each link's query is carried over to /auth/desktop on the site, and the links are handled in
  // the order given.
  host_.set_startup_deep_link_urls(std::vector<std::string>{"corvan://x?code=1", "corvan://x?code=2"});
  EXPECT_EQ(run_program(host_, config()), 0);

  const auto calls = host_.calls({"create_window", "setup", "set_app_icon", "listen", "current_deep_link_urls",
                                  "navigate"});
  // Entries 0, 4 and 5 are compared with themselves here, because only parts of them matter; the
  // lines after this check those parts. This comparison still fixes their positions and the total
  // of nine calls, and at() throws if there are too few.
  EXPECT_EQ(calls, (std::vector<std::string>{
                       calls.at(0),  // the main window, checked below
                       "setup",
                       "set_app_icon 12 bytes",
                       "listen deep-link://new-url",
                       calls.at(4),
                       calls.at(5),
                       "current_deep_link_urls",
                       "navigate main https://app.corvan.example/auth/desktop?code=1",
                       "navigate main https://app.corvan.example/auth/desktop?code=2",
                   }));
  EXPECT_TRUE(calls.at(0).starts_with("create_window main "));
  EXPECT_TRUE(calls.at(4).starts_with("create_window popout-a url=https://app.corvan.example/terminal/popout/a "));
  EXPECT_TRUE(calls.at(5).starts_with("create_window popout-b url=https://app.corvan.example/terminal/popout/b "));
  EXPECT_NE(calls.at(5).find(" pos=10,20 "), std::string::npos);
  // The log shows only the length of the icon, so its content is compared separately.
  EXPECT_EQ(host_.app_icon(), bytes(config().dark_icon_png));
  // The start-up restore writes nothing.
  EXPECT_EQ(home_.read("popouts.json"),
            R"({"b":{"path":"/terminal/popout/b","x":10,"y":20},"a":{"path":"/terminal/popout/a"},"bad key":{}})");
}

TEST_F(StartupTest, ALightOrUnreadableVariantLeavesTheIconAlone) {
  // Each value must count as "no dark icon": the name is matched with its case, null is not a
  // variant, and "[]" is not an object.
  for (std::string_view saved : {R"({"appIcon":"light"})", R"({"appIcon":"DARK"})", R"({"appIcon":null})", "[]"}) {
    // A new host per value keeps the counts apart; the fixture's own host is not run in this test.
    InMemoryHost host;
    home_.write("prefs.json", saved);
    run_program(host, config());
    EXPECT_EQ(host.app_icon_changes(), 0) << saved;
    EXPECT_TRUE(host.calls({"set_app_icon"}).empty());
  }
}

TEST_F(StartupTest, EveryStepOfTheSetupAbsorbsItsOwnFailure) {
  home_.write("prefs.json", R"({"appIcon":"dark"})");
  home_.write("popouts.json", R"({"a":{"path":"/terminal/popout"},"b":{"path":"/terminal/popout"}})");
  host_.set_startup_deep_link_urls(std::vector<std::string>{"corvan://x?code=1"});
  // The icon and the listener come before the restore, and the links after it. Three window calls
  // and one navigation therefore show that each failure stayed within its own step.
  host_.throw_from(host::Operation::set_app_icon);
  host_.throw_from(host::Operation::listen);
  host_.fail(host::Operation::create_window, "refused");
  EXPECT_EQ(run_program(host_, config()), 0);
  EXPECT_EQ(host_.calls({"create_window"}).size(), 3u) << "main, then both pop-outs tried";
  EXPECT_EQ(host_.calls({"navigate"}),
            std::vector<std::string>{"navigate main https://app.corvan.example/auth/desktop?code=1"});

  // A backend that throws instead of failing cleanly.
  InMemoryHost throwing;
  throwing.throw_from(host::Operation::set_app_icon);
  throwing.throw_from(host::Operation::listen);
  throwing.throw_from(host::Operation::create_window);
  throwing.throw_from(host::Operation::current_deep_link_urls);
  EXPECT_EQ(run_program(throwing, config()), 0);
  EXPECT_EQ(throwing.calls({"create_window"}).size(), 3u) << "main, then both pop-outs tried";
  // The query is the last step and throws too; its presence in the log shows that the steps before
  // it did not cut the set-up short.
  EXPECT_EQ(throwing.calls({"current_deep_link_urls"}).size(), 1u);
}

TEST_F(StartupTest, AFailingStartupUrlQueryIsHarmless) {
  // An empty optional stands for a query that failed, as distinct from one that found no links.
  host_.set_startup_deep_link_urls(std::nullopt);
  EXPECT_EQ(run_program(host_, config()), 0);
  EXPECT_TRUE(host_.calls({"navigate"}).empty());
}

TEST_F(StartupTest, TheRegisteredHandlersServeTheRunningProgram) {
  // Only stored here and called during run_program below. An ASSERT that fails inside it leaves
  // the callback, not the test.
  host_.set_session([&](InMemoryHost& host) {
    // Commands, on the main thread and (open_popout) a worker.
    auto opened = host.call("open_popout", R"({"key":"k","path":"/terminal/popout","title":"T"})");
    ASSERT_TRUE(opened.has_value());
    EXPECT_TRUE(opened->ok) << opened->text;
    auto listed = host.call("list_popouts", "{}");
    ASSERT_TRUE(listed.has_value());
    // A call without onTop is listed as null, not false, so "not stated" stays distinct from
    // "off".
    EXPECT_EQ(listed->text, R"([{"key":"k","onTop":null,"open":true,"path":"/terminal/popout","title":"T"}])");
    // An unknown command gives no reply at all, unlike a known one that fails, which would reply
    // with ok unset.
    EXPECT_FALSE(host.call("unknown", "{}").has_value());

    // Window events.
    host.move_window("popout-k", {40, 50});
    // The move is saved by the writer thread, so the file is polled. Coordinates are stored as
    // floating-point numbers: 40 becomes 40.0.
    EXPECT_TRUE(written([](const std::string& file) {
      return file.find(R"("x":40.0,"y":50.0)") != std::string::npos;
    }));

    // Deep-link notifications, subscribed by the set-up step.
    host.minimise("main");
    host.emit("deep-link://new-url", R"(["corvan://x?code=9"])");
    EXPECT_EQ(host.window("main")->url, "https://app.corvan.example/auth/desktop?code=9");
    EXPECT_FALSE(host.window("main")->minimised);

    // A second launch, delivered on a background thread.
    host.minimise("main");
    host.second_launch({"/usr/bin/corvan", "corvan://x?next=/terminal/a"}, "/");
    // The launch arrives off the main thread and its window work is queued; the window does not
    // change until these tasks run. The link's next value is encoded again on the way, so
    // /terminal/a becomes %2Fterminal%2Fa.
    host.run_pending_main_tasks();
    EXPECT_EQ(host.window("main")->url, "https://app.corvan.example/auth/desktop?next=%2Fterminal%2Fa");
    EXPECT_TRUE(host.window("main")->focused);

    // The user closes the pop-out: it will not come back.
    host.request_close("popout-k");
    // A close by the user removes the record and leaves an empty object. Quitting, by contrast,
    // keeps it, as the next test relies on.
    EXPECT_TRUE(written([](const std::string& file) { return file == "{}"; }));
  });
  EXPECT_EQ(run_program(host_, config()), 0);
  // One listener in total: a second subscription would handle each link twice.
  EXPECT_EQ(host_.listener_count("deep-link://new-url"), 1u);
}

TEST_F(StartupTest, OpenPopoutsComeBackAtTheNextStart) {
  host_.set_session([](InMemoryHost& host) {
    host.call("open_popout", R"({"key":"k","path":"/terminal/popout","title":"T","onTop":true})");
    host.move_window("popout-k", {300, 200});
    host.resize_window("popout-k", {700, 500});
  });
  run_program(host_, config());  // quitting closes nothing for good

  // A fresh host knows nothing of the first run, so the position, size and on-top state must come
  // from the saved record.
  InMemoryHost next;
  run_program(next, config());
  auto window = next.window("popout-k");
  ASSERT_TRUE(window.has_value());
  EXPECT_EQ(window->options.position->x, 300);
  EXPECT_EQ(window->options.position->y, 200);
  EXPECT_EQ(window->options.width, 700);
  EXPECT_EQ(window->options.height, 500);
  EXPECT_TRUE(window->always_on_top);
  EXPECT_TRUE(next.threading_violations().empty());
}

TEST_F(StartupTest, EachWindowsZoomComesBackAtTheNextStart) {
  host_.set_session([](InMemoryHost& host) {
    host.call("open_popout", R"({"key":"k","path":"/terminal/popout","title":"T"})");
    host.zoom_window("main", 1.25);
    host.zoom_window("popout-k", 0.8);
    // The records' zoom is no business of the commands.
    auto listed = host.call("list_popouts", "{}");
    ASSERT_TRUE(listed.has_value());
    // The zoom was changed just before, yet the reply has the same fields as in a session without
    // zoom.
    EXPECT_EQ(listed->text, R"([{"key":"k","onTop":null,"open":true,"path":"/terminal/popout","title":"T"}])");
    ASSERT_TRUE(host.call("set_app_icon", R"({"variant":"dark"})").has_value());
  });
  run_program(host_, config());  // the end writes what is pending
  // Two separate changes, the zoom and the icon, end up side by side: saving one must not drop the
  // other.
  EXPECT_EQ(home_.read("prefs.json"), R"({"appIcon":"dark","mainZoom":1.25})");
  // The command gave no size, yet the record holds 520 by 380. It has no x or y, since the window
  // was never moved.
  EXPECT_EQ(home_.read("popouts.json"),
            R"({"k":{"h":380.0,"path":"/terminal/popout","title":"T","w":520.0,"zoom":0.8}})");

  InMemoryHost next;
  run_program(next, config());
  // The main window takes its zoom first thing in the set-up step.
  const auto calls = next.calls({"create_window", "setup", "set_zoom", "set_app_icon"});
  // The filter includes set_zoom and finds only the one for the main window, so the pop-out has to
  // get its 0.8 as part of its creation.
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_TRUE(calls[0].starts_with("create_window main "));
  EXPECT_EQ(calls[0].find("zoom="), std::string::npos);
  EXPECT_EQ(calls[1], "setup");
  EXPECT_EQ(calls[2], "set_zoom main 1.25");
  EXPECT_EQ(calls[3], "set_app_icon 12 bytes");
  EXPECT_TRUE(calls[4].starts_with("create_window popout-k ")) << calls[4];
  EXPECT_EQ(next.window("main")->zoom, 1.25);
  EXPECT_EQ(next.window("popout-k")->zoom, 0.8);
  EXPECT_TRUE(next.threading_violations().empty());
}

TEST_F(StartupTest, TheMainWindowComesBackAsItWasLeft) {
  home_.write("prefs.json", R"({"appIcon":"dark"})");
  // The area is the same in both runs and holds the whole saved rectangle: 300 + 1210 is 1510 of
  // 2560, and 200 + 770 is 970 of 1600.
  host_.set_monitor_work_areas({{0, 0, 2560, 1600}});
  host_.set_session([](InMemoryHost& host) {
    host.move_window("main", {300, 200});
    host.resize_window("main", {1210, 770});
    host.set_maximized("main", true);
    // Maximized, the window's own size is no longer the one to keep.
    host.resize_window("main", {2560, 1600});
  });
  run_program(host_, config());  // the end writes what is pending
  // The record keeps 1210 by 770 beside the maximized flag, not the 2560 by 1600 reported
  // afterwards, so there is a normal size to go back to.
  EXPECT_EQ(home_.read("prefs.json"),
            R"({"appIcon":"dark","mainWindow":{"h":770.0,"maximized":true,"w":1210.0,"x":300.0,"y":200.0}})");

  InMemoryHost next;
  next.set_monitor_work_areas({{0, 0, 2560, 1600}});
  run_program(next, config());
  const auto created = next.calls({"create_window"});
  ASSERT_EQ(created.size(), 1u);
  // Position, size and maximized state are already in the creation call, so the window does not
  // first appear with its default 1440 by 900.
  EXPECT_EQ(created[0], "create_window main url=https://app.corvan.example/terminal title=Corvan Rizarodu "
                        "size=1210x770 min=1100x700 pos=300,200 on_top=0 resizable=1 titlebar=standard "
                        "maximized");
  EXPECT_TRUE(next.threading_violations().empty());
}

TEST_F(StartupTest, HandlersCalledAfterTheProgramEndedDoNothing) {
  run_program(host_, config());
  // The host still has the handler it was given, but with the program ended the call must give no
  // reply, even for a known command.
  EXPECT_FALSE(host_.call("list_popouts", "{}").has_value());
  // The window and its record both exist, so a handler that was still active would have something
  // to update; the unchanged file shows that the move was ignored.
  host_.add_window("popout-k");
  home_.write("popouts.json", R"({"k":{}})");
  host_.move_window("popout-k", {1, 1});
  EXPECT_EQ(home_.read("popouts.json"), R"({"k":{}})");
}

}  // namespace
}  // namespace corvan::shell
