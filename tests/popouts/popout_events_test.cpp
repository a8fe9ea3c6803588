/*
 * Drives the pop-out window-event handler against an in-memory host and checks what ends up in
 * popouts.json. The fixture registers the handler on the host, so a test just moves, zooms or
 * closes a window: the host reports the event, the handler updates the record under the key taken
 * from the window label, and file() or record() shows the result. A second fixture runs the same
 * handler over a disk whose writes can be held up, to show that events and commands carry on
 * meanwhile and that their changes are saved together.
 */
#include "popouts/popout_events.h"

#include <gtest/gtest.h>

#include <thread>

#include "popouts/popout_commands.h"
#include "popouts/popout_fixture.h"
#include "popouts/popout_records.h"
#include "prefs/gated_disk.h"
#include "prefs/state_files.h"

namespace corvan::popouts {
namespace {

class PopoutEventsTest : public PopoutFixture {
 protected:
  PopoutEventsTest() {
    // The base fixture has already built context_ when this body runs, so the handler can use it
    // for as long as the test lives.
    host_.register_window_event_handler(
        [this](const host::WindowEvent& event) { on_popout_window_event(context_, event); });
  }
};

struct GeometryCase {
  const char* name;
  double scale;
  std::vector<host::Operation> failing;
  host::WindowEventKind kind;
  std::string expected;  // the record afterwards
};

class GeometryTest : public PopoutEventsTest, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(GeometryTest, StoresLogicalPixels) {
  const GeometryCase& c = GetParam();
  // The old values are integers and stored geometry prints as doubles, so the expected text shows
  // which members the handler replaced and which it left alone.
  put(R"({"k":{"h":380,"path":"/terminal/popout","w":520,"x":1,"y":2}})");
  host_.add_window("popout-k");
  host_.set_scale("popout-k", c.scale);
  // Failures are set before the window moves because move_window itself reports an event; set
  // later, the values would already be stored.
  for (host::Operation op : c.failing) host_.fail(op);
  host_.move_window("popout-k", {300, -150});
  host_.resize_window("popout-k", {1040, 761});
  host_.send_window_event("popout-k", c.kind);
  EXPECT_EQ(json::write_compact(record("k")), c.expected);
}

// Physical values are divided by the scale: at 2.0, 761 becomes 380.5 and -150 becomes -75.0. A
// scale that is zero or cannot be read counts as 1, so 1040 stays 1040.0. Place and size fail
// separately: without a position, x and y keep the old 1 and 2 while w and h are still stored.
INSTANTIATE_TEST_SUITE_P(
    Cases, GeometryTest,
    ::testing::Values(
        GeometryCase{"scale_1", 1.0, {}, host::WindowEventKind::moved,
                     R"({"h":761.0,"path":"/terminal/popout","w":1040.0,"x":300.0,"y":-150.0})"},
        GeometryCase{"scale_2", 2.0, {}, host::WindowEventKind::resized,
                     R"({"h":380.5,"path":"/terminal/popout","w":520.0,"x":150.0,"y":-75.0})"},
        GeometryCase{"scale_1_5", 1.5, {}, host::WindowEventKind::moved,
                     R"({"h":507.3333333333333,"path":"/terminal/popout","w":693.3333333333334,"x":200.0,"y":-100.0})"},
        GeometryCase{"scale_unreadable", 2.0, {host::Operation::scale_factor}, host::WindowEventKind::moved,
                     R"({"h":761.0,"path":"/terminal/popout","w":1040.0,"x":300.0,"y":-150.0})"},
        GeometryCase{"scale_zero_counts_as_one", 0.0, {}, host::WindowEventKind::moved,
                     R"({"h":761.0,"path":"/terminal/popout","w":1040.0,"x":300.0,"y":-150.0})"},
        GeometryCase{"position_unreadable", 2.0, {host::Operation::outer_position},
                     host::WindowEventKind::moved,
                     R"({"h":380.5,"path":"/terminal/popout","w":520.0,"x":1,"y":2})"},
        GeometryCase{"size_unreadable", 2.0, {host::Operation::inner_size}, host::WindowEventKind::resized,
                     R"({"h":380,"path":"/terminal/popout","w":520,"x":150.0,"y":-75.0})"},
        GeometryCase{"nothing_readable", 2.0, {host::Operation::outer_position, host::Operation::inner_size},
                     host::WindowEventKind::moved,
                     R"({"h":380,"path":"/terminal/popout","w":520,"x":1,"y":2})"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(PopoutEventsTest, WithoutARecordNothingIsReadOrWritten) {
  // The odd spacing is a marker: a save writes compact JSON, so the text survives only if nothing
  // was written. "s" is a member but not an object, and so not a record.
  const std::string spaced = R"({ "other" : {"w":1}, "s" : 5 })";
  put(spaced);
  for (const char* label : {"popout-k", "popout-s"}) {
    host_.add_window(label);
    host_.move_window(label, {5, 5});
    host_.resize_window(label, {500, 500});
  }
  EXPECT_EQ(file(), spaced);
  // The record is looked up before the host is asked for anything, so a window without one costs
  // none of these calls.
  EXPECT_TRUE(host_.calls({"scale_factor", "outer_position", "inner_size"}).empty());
}

TEST_F(PopoutEventsTest, OnlyPopoutLabelsCount) {
  // The keys are those a sloppy prefix check would arrive at: "popoutx" would give "x" and
  // "popout" would give the empty key.
  const std::string spaced = R"({ "" : {"w":1}, "main" : {"w":1}, "x" : {"w":1} })";
  put(spaced);
  for (const char* label : {"main", "popoutx", "Popout-x", "popout"}) {
    host_.add_window(label);
    host_.move_window(label, {5, 5});
    host_.request_close(label);
  }
  EXPECT_EQ(file(), spaced);

  // "popout-" itself is a pop-out window whose key is empty.
  host_.add_window("popout-");
  // Events take the key from the label without checking that it is a valid one. The window was
  // never resized, so its size is stored as 0 by 0 and replaces the old w of 1.
  host_.move_window("popout-", {5, 6});
  EXPECT_EQ(json::write_compact(record("")), R"({"h":0.0,"w":0.0,"x":5.0,"y":6.0})");
}

TEST_F(PopoutEventsTest, TheUsersCloseRemovesTheRecord) {
  put(R"({"a":{"w":1},"b":{"w":2}})");
  host_.add_window("popout-a");
  host_.request_close("popout-a");
  EXPECT_EQ(file(), R"({"b":{"w":2}})");
  EXPECT_FALSE(host_.window("popout-a").has_value());

  // A close request without a record saves the map unchanged.
  put(R"({ "b" : {"w":2} })");
  host_.add_window("popout-c");
  host_.request_close("popout-c");
  // The lost spaces show that the save took place although there was nothing to remove.
  EXPECT_EQ(file(), R"({"b":{"w":2}})");
}

TEST_F(PopoutEventsTest, OtherEventsAreIgnored) {
  const std::string spaced = R"({ "k" : {"w":1} })";
  put(spaced);
  host_.add_window("popout-k");
  // A destroyed window keeps its record, which is what lets it be restored later; it is the close
  // request that removes it.
  host_.send_window_event("popout-k", host::WindowEventKind::destroyed);
  host_.send_window_event("popout-k", host::WindowEventKind::other);
  EXPECT_EQ(file(), spaced);
}

TEST_F(PopoutEventsTest, AZoomIsKeptInTheRecordAndComesBackWithTheWindow) {
  put(R"({"k":{"h":380,"path":"/terminal/popout","unknown":[1],"w":520}})");
  EXPECT_EQ(restore_saved_popouts(context_), 1u);
  EXPECT_EQ(host_.window("popout-k")->zoom, 1.0);

  // A zoom changes just its own member: the integers and the unknown array come back exactly as
  // they were.
  host_.zoom_window("popout-k", 1.25);
  EXPECT_EQ(file(), R"({"k":{"h":380,"path":"/terminal/popout","unknown":[1],"w":520,"zoom":1.25}})");
  host_.zoom_window("popout-k", 0.67);
  EXPECT_EQ(file(), R"({"k":{"h":380,"path":"/terminal/popout","unknown":[1],"w":520,"zoom":0.67}})");

  // The next start builds the window at the saved zoom.
  host_.destroy("popout-k");
  host_.clear_calls();
  EXPECT_EQ(restore_saved_popouts(context_), 1u);
  EXPECT_EQ(host_.window("popout-k")->zoom, 0.67);
  // The saved zoom travels in the options of the create call, so no separate set_zoom follows.
  EXPECT_EQ(host_.calls({"set_zoom"}), std::vector<std::string>{});

  // Back to 100%: no member at all, the record as it was before any zoom.
  host_.zoom_window("popout-k", 1.0);
  // A missing zoom restores as 1.0, as the first restore above showed, so dropping the member
  // loses nothing.
  EXPECT_EQ(file(), R"({"k":{"h":380,"path":"/terminal/popout","unknown":[1],"w":520}})");
}

TEST_F(PopoutEventsTest, AZoomSavesNothingWithoutARecordOrWhenTheHostCannotTell) {
  const std::string spaced = R"({ "other" : {"w":1} })";
  put(spaced);
  host_.add_window("popout-k");
  host_.zoom_window("popout-k", 1.5);
  host_.add_window("main");
  host_.zoom_window("main", 1.5);
  EXPECT_EQ(file(), spaced);

  put(R"({ "k" : {"w":1} })");
  // With the zoom unreadable, the handler leaves the record alone instead of storing a guess; the
  // spacing again shows that no write happened.
  host_.fail(host::Operation::zoom);
  host_.zoom_window("popout-k", 1.5);
  EXPECT_EQ(file(), R"({ "k" : {"w":1} })");
}

TEST_F(PopoutEventsTest, EventsDeliveredWhileAWindowIsBuiltDoNotDeadlock) {
  // Some window systems report the first place and size inside the create call.
  host_.set_events_on_create(true);
  host_.set_default_scale(2.0);
  put(R"({"a":{"path":"/terminal/popout","w":400,"h":300,"x":10,"y":20}})");
  // The handler updates the pop-out file while the restore is still inside the create call.
  // Holding a lock across that call which the handler also needs would hang the test here.
  EXPECT_EQ(restore_saved_popouts(context_), 1u);
  // The integers came back as doubles, so the events during creation did store geometry, with the
  // scale of 2.0 divided out again.
  EXPECT_EQ(json::write_compact(record("a")),
            R"({"h":300.0,"path":"/terminal/popout","w":400.0,"x":10.0,"y":20.0})");

  // The request for 100 by 100 is raised to the minimum of 320 by 220. The place matches that size
  // centred on 1920 by 1080: (1920 - 320) / 2 = 800 and (1080 - 220) / 2 = 430.
  EXPECT_EQ(open_popout(context_, OpenRequest{"b", "/terminal/popout", "B", 100, 100, {}}), std::nullopt);
  // The window opened at its minimum and reported it: the record follows the window.
  EXPECT_EQ(json::write_compact(record("b")), R"({"h":220.0,"path":"/terminal/popout","title":"B","w":320.0,)"
                                              R"("x":800.0,"y":430.0})");
  // "*" stands for all pop-outs here; it cannot clash with a real one because the key rules refuse
  // that character.
  close_popout(context_, "*");
  EXPECT_EQ(file(), "{}");
}

TEST_F(PopoutEventsTest, AWindowWhoseRecordVanishedSavesNothingWhenMoved) {
  put(R"({"a":{"path":"/terminal/popout"}})");
  restore_saved_popouts(context_);
  // Restoring writes nothing, so no pending write can bring the file back after this.
  std::filesystem::remove(home_.file("popouts.json"));
  host_.move_window("popout-a", {1, 1});
  EXPECT_FALSE(file().has_value());
}

// The pop-out file on a disk whose writes hang until the test lets them finish.
class PopoutsOnASlowDisk : public ::testing::Test {
 protected:
  PopoutsOnASlowDisk() {
    host_.add_window("main", "https://app.corvan.example/terminal");
    host_.register_window_event_handler(
        [this](const host::WindowEvent& event) { on_popout_window_event(context_, event); });
  }
  // Reads the disk itself and not the writer's pending state, so flush first. The file must exist
  // and parse, since both results are dereferenced unchecked.
  json::Json saved() const { return *json::parse_strict(*disk_.file(path_)); }

  // The order of these members matters: the writer is built over disk_ and the pop-out file over
  // the writer, and destruction runs in reverse, so the writer is gone before its disk.
  corvan::testing::TempHome home_;
  corvan::testing::GatedDisk disk_;
  std::filesystem::path path_ = *prefs::state_file_path("example.corvan.app.desktop", kPopoutsFile);
  host::InMemoryHost host_;
  prefs::StateWriter writer_{disk_.disk()};
  PopoutFile popouts_{"example.corvan.app.desktop", writer_};
  PopoutContext context_{host::example_config(), host_, popouts_};
};

TEST_F(PopoutsOnASlowDisk, MovesAndCommandsNeverWaitForTheDiskAndLoseNothing) {
  disk_.put(path_, R"({"k":{"h":380,"path":"/terminal/popout","w":520},"z":{"path":"/terminal/popout"}})");
  host_.add_window("popout-k");
  disk_.close_gate();
  host_.move_window("popout-k", {1, 1});
  // Waiting until the first write has started fixes the count of two below; otherwise later moves
  // could still join that first write.
  disk_.wait_started(1);  // that write hangs; everything below returns all the same
  for (int i = 2; i <= 100; ++i) host_.move_window("popout-k", {i, 2 * i});
  EXPECT_EQ(set_popout_on_top(context_, "k", true), std::nullopt);
  // "z" has a record but no window; closing it still removes the record.
  close_popout(context_, "z");

  // Reads see the newest state, not the file.
  const json::Json listed = list_popouts(context_);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["onTop"], true);
  EXPECT_EQ(popouts_.load()["k"]["x"], 100.0);
  EXPECT_TRUE(has_popout_record(popouts_, "k"));
  EXPECT_FALSE(has_popout_record(popouts_, "z"));

  // The gate has to open before the flush, which could not finish while the first write hangs.
  disk_.open_gate();
  ASSERT_TRUE(writer_.flush(std::chrono::seconds(30)));
  // The hung write, then one write of everything that came while it hung.
  ASSERT_EQ(disk_.written(path_).size(), 2u);
  const json::Json map = saved();
  EXPECT_FALSE(map.contains("z"));
  EXPECT_EQ(map["k"]["x"], 100.0);
  EXPECT_EQ(map["k"]["y"], 200.0);
  EXPECT_EQ(map["k"]["onTop"], true);
  // The writes ran on a thread other than the one that delivered the events, which is why a
  // hanging disk cannot block them.
  for (const auto& write : disk_.writes()) EXPECT_NE(write.thread, std::this_thread::get_id());
  EXPECT_TRUE(host_.threading_violations().empty());
}

TEST_F(PopoutsOnASlowDisk, AnOpenRequestReturnsOnceItsRecordIsOnDisk) {
  for (const char* key : {"a", "b"}) {
    // Opening differs from moving: the call returns after its record has reached the disk, so the
    // file can be read at once.
    record_open_request(popouts_, OpenRequest{key, "/terminal/popout", "T", {}, {}, {}});
    // No flush: the request itself waited for the write.
    auto file = disk_.file(path_);
    ASSERT_TRUE(file.has_value()) << key;
    EXPECT_TRUE(json::parse_strict(*file)->contains(key)) << *file;
  }
}

}  // namespace
}  // namespace corvan::popouts
