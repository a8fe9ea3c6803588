/*
 * Tests the commands that open, close, list and pin pop-out windows, using a scripted host and a
 * saved JSON map of records. A window's label is its record's key with popout- in front, which
 * ties the two together. Opening saves the record before it creates the window, while pinning
 * changes the window first and saves only if that worked. Most tests seed the map, run a command,
 * then compare the exact file text and the host's windows or logged calls.
 */
#include "popouts/popout_commands.h"

#include <gtest/gtest.h>

#include <thread>

#include "popouts/popout_fixture.h"

namespace corvan::popouts {
namespace {

class PopoutCommandsTest : public PopoutFixture {
 protected:
  std::optional<std::string> open(std::string key, std::string path = "/terminal/popout",
                                  std::string title = "T") {
    // The last three fields stay value-initialised, so the 520 by 380 in the expected records is
    // filled in by the command.
    return open_popout(context_, OpenRequest{std::move(key), std::move(path), std::move(title), {}, {}, {}});
  }
};

// ---- open_popout ----

TEST_F(PopoutCommandsTest, OpenRecordsThenOpensTheWindow) {
  EXPECT_EQ(open("chart"), std::nullopt);
  EXPECT_EQ(file(), R"({"chart":{"h":380.0,"path":"/terminal/popout","title":"T","w":520.0}})");
  EXPECT_TRUE(host_.window("popout-chart").has_value());
}

TEST_F(PopoutCommandsTest, OpenChecksKeyFirstThenPathAndSavesNothingOnFailure) {
  // Both arguments are bad here, and the answer names the key, which proves the order of the
  // checks.
  EXPECT_EQ(open("bad key", "/nope"), std::optional<std::string>("bad key"));
  EXPECT_EQ(open("", "/terminal/popout"), std::optional<std::string>("bad key"));
  EXPECT_EQ(open("k", "/nope"), std::optional<std::string>("only Rizarodu pop-out pages can be opened"));
  // A full address is refused even though its path part is the accepted one.
  EXPECT_EQ(open("k", "https://app.corvan.example/terminal/popout"),
            std::optional<std::string>("only Rizarodu pop-out pages can be opened"));
  EXPECT_FALSE(file().has_value());
  EXPECT_TRUE(host_.calls({"create_window", "has_window"}).empty());
}

TEST_F(PopoutCommandsTest, TheRecordStaysWhenTheWindowFails) {
  host_.fail(host::Operation::create_window, "out of windows");
  EXPECT_EQ(open("k"), std::optional<std::string>("out of windows"));
  EXPECT_EQ(file(), R"({"k":{"h":380.0,"path":"/terminal/popout","title":"T","w":520.0}})");
}

TEST_F(PopoutCommandsTest, FromAWorkerTheWindowIsBuiltOnTheMainThread) {
  std::optional<std::string> outcome = "not run";
  std::thread worker([&] { outcome = open("k"); });
  // Holds the test until the worker has queued its task, so the next checks see the state in
  // between: record saved, window not yet built.
  ASSERT_TRUE(host_.wait_for_main_tasks(1));
  EXPECT_FALSE(host_.window("popout-k").has_value()) << "not before the main thread runs it";
  EXPECT_EQ(file(), R"({"k":{"h":380.0,"path":"/terminal/popout","title":"T","w":520.0}})")
      << "the record is saved first, on the worker";
  // This must come before the join, because the worker is waiting for the queued task and joining
  // first would hang.
  host_.run_pending_main_tasks();
  worker.join();
  EXPECT_EQ(outcome, std::nullopt);
  EXPECT_TRUE(host_.window("popout-k").has_value());
}

TEST_F(PopoutCommandsTest, AWorkerNeverWaitsForAMainLoopThatIsGone) {
  std::optional<std::string> outcome;
  std::thread worker([&] { outcome = open("k"); });
  ASSERT_TRUE(host_.wait_for_main_tasks(1));
  // Destroying the task has to wake the worker with a failure, or the join below would never
  // return.
  host_.stop_main_loop();  // the queued task is destroyed unrun
  worker.join();
  EXPECT_EQ(outcome, std::optional<std::string>("the pop-out window could not be opened"));

  std::thread([&] { outcome = open("k2"); }).join();  // refused at once now
  EXPECT_EQ(outcome, std::optional<std::string>("the pop-out window could not be opened"));
}

// ---- close_popout ----

TEST_F(PopoutCommandsTest, CloseOneRemovesItsRecordAndDestroysItsWindow) {
  put(R"({"a":{"path":"/terminal/popout"},"b":{"w":1}})");
  host_.add_window("popout-a");
  host_.add_window("popout-b");
  close_popout(context_, "a");
  EXPECT_EQ(file(), R"({"b":{"w":1}})");
  EXPECT_FALSE(host_.window("popout-a").has_value());
  EXPECT_TRUE(host_.window("popout-b").has_value());
  // The destruction was reported, and not taken for a close request.
  EXPECT_EQ(host_.calls({"event"}), std::vector<std::string>{"event popout-a destroyed"});
}

TEST_F(PopoutCommandsTest, CloseOfSomethingUnknownChangesNothing) {
  put(R"({ "b" : {"w":1} })");
  close_popout(context_, "nothing-here");
  close_popout(context_, "not a key/..");
  // The spaces seeded above are gone, so the map is saved again even when no record was removed.
  EXPECT_EQ(file(), R"({"b":{"w":1}})");
  EXPECT_TRUE(host_.calls({"destroy"}).empty());
}

TEST_F(PopoutCommandsTest, CloseOfAWindowWithoutRecordStillClosesIt) {
  host_.add_window("popout-orphan");
  close_popout(context_, "orphan");
  EXPECT_FALSE(host_.window("popout-orphan").has_value());
  EXPECT_EQ(file(), "{}");
}

TEST_F(PopoutCommandsTest, CloseAllClosesRecordedWindowsOnly) {
  put(R"({"b":{},"a":{},"x y":1})");
  for (const char* label : {"popout-a", "popout-b", "popout-other"}) host_.add_window(label);
  // In this first round no window can be destroyed, yet the records still go. The windows remain,
  // so the second round can seed the same map and close them.
  host_.fail(host::Operation::destroy);
  close_popout(context_, "*");  // failures ignored
  EXPECT_EQ(file(), "{}");
  host_.succeed(host::Operation::destroy);
  put(R"({"b":{},"a":{},"x y":1})");
  close_popout(context_, "*");
  EXPECT_EQ(file(), "{}");
  EXPECT_EQ(host_.window_labels(), (std::vector<std::string>{"main", "popout-other"}));
  auto destroyed = host_.calls({"destroy"});
  // Only the last two calls are compared, which leaves out any logged by the failed round. They
  // follow key order, a before b, although the file had b first. A destroy for "x y" would sort
  // after both and show up here.
  EXPECT_EQ(std::vector<std::string>(destroyed.end() - 2, destroyed.end()),
            (std::vector<std::string>{"destroy popout-a", "destroy popout-b"}));
}

// ---- list_popouts ----

TEST_F(PopoutCommandsTest, ListCopiesMembersInKeyOrder) {
  // The record for a has values of the wrong type, which are copied unchanged, and no path, which
  // becomes null. The w of b is left out. A record that is not an object is still listed, with
  // nulls.
  put(R"({"b":{"title":"B","path":"/terminal/popout","onTop":true,"w":5},"bad key":"text",)"
      R"("a":{"onTop":"yes","title":7}})");
  host_.add_window("popout-b");
  EXPECT_EQ(json::write_compact(list_popouts(context_)),
            R"([{"key":"a","onTop":"yes","open":false,"path":null,"title":7},)"
            R"({"key":"b","onTop":true,"open":true,"path":"/terminal/popout","title":"B"},)"
            R"({"key":"bad key","onTop":null,"open":false,"path":null,"title":null}])");
}

TEST_F(PopoutCommandsTest, ListOfNothingIsEmpty) {
  EXPECT_EQ(json::write_compact(list_popouts(context_)), "[]");
  // An array is valid JSON but not a map of records, so it counts as empty.
  put("[1,2]");
  EXPECT_EQ(json::write_compact(list_popouts(context_)), "[]");
}

// ---- set_popout_on_top ----

TEST_F(PopoutCommandsTest, OnTopChangesWindowAndRecord) {
  put(R"({"k":{"w":1}})");
  host_.add_window("popout-k");
  EXPECT_EQ(set_popout_on_top(context_, "k", true), std::nullopt);
  EXPECT_TRUE(host_.window("popout-k")->always_on_top);
  EXPECT_EQ(file(), R"({"k":{"onTop":true,"w":1}})");
}

TEST_F(PopoutCommandsTest, OnTopWithoutWindowOrWithAFailingHostChangesNothing) {
  // The odd spacing reveals any save, since saving writes the map back in compact form.
  const std::string spaced = R"({ "k" : {"w":1} })";
  put(spaced);
  EXPECT_EQ(set_popout_on_top(context_, "k", true), std::optional<std::string>("no such window"));
  EXPECT_EQ(file(), spaced);
  host_.add_window("popout-k");
  host_.fail(host::Operation::set_always_on_top, "the window manager refused");
  EXPECT_EQ(set_popout_on_top(context_, "k", true),
            std::optional<std::string>("the window manager refused"));
  EXPECT_EQ(file(), spaced);
}

TEST_F(PopoutCommandsTest, OnTopOfAWindowWithoutRecordSavesTheMapAnyway) {
  put(R"({ "other" : {"w":1} })");
  host_.add_window("popout-k");
  EXPECT_EQ(set_popout_on_top(context_, "k", false), std::nullopt);
  // The lost spaces show that the map was saved, and k is still absent: pinning does not create a
  // record.
  EXPECT_EQ(file(), R"({"other":{"w":1}})");
}

}  // namespace
}  // namespace corvan::popouts
