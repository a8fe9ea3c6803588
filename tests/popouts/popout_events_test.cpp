#include "popouts/popout_events.h"

#include <gtest/gtest.h>

#include "popouts/popout_commands.h"
#include "popouts/popout_fixture.h"

namespace corvan::popouts {
namespace {

class PopoutEventsTest : public PopoutFixture {
 protected:
  PopoutEventsTest() {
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
  put(R"({"k":{"h":380,"path":"/terminal/popout","w":520,"x":1,"y":2}})");
  host_.add_window("popout-k");
  host_.set_scale("popout-k", c.scale);
  for (host::Operation op : c.failing) host_.fail(op);
  host_.move_window("popout-k", {300, -150});
  host_.resize_window("popout-k", {1040, 761});
  host_.send_window_event("popout-k", c.kind);
  EXPECT_EQ(json::write_compact(record("k")), c.expected);
}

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
  const std::string spaced = R"({ "other" : {"w":1}, "s" : 5 })";
  put(spaced);
  for (const char* label : {"popout-k", "popout-s"}) {
    host_.add_window(label);
    host_.move_window(label, {5, 5});
    host_.resize_window(label, {500, 500});
  }
  EXPECT_EQ(file(), spaced);
  EXPECT_TRUE(host_.calls({"scale_factor", "outer_position", "inner_size"}).empty());
}

TEST_F(PopoutEventsTest, OnlyPopoutLabelsCount) {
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
  EXPECT_EQ(file(), R"({"b":{"w":2}})");
}

TEST_F(PopoutEventsTest, OtherEventsAreIgnored) {
  const std::string spaced = R"({ "k" : {"w":1} })";
  put(spaced);
  host_.add_window("popout-k");
  host_.send_window_event("popout-k", host::WindowEventKind::destroyed);
  host_.send_window_event("popout-k", host::WindowEventKind::other);
  EXPECT_EQ(file(), spaced);
}

TEST_F(PopoutEventsTest, EventsDeliveredWhileAWindowIsBuiltDoNotDeadlock) {
  // Some window systems report the first place and size inside the create call.
  host_.set_events_on_create(true);
  host_.set_default_scale(2.0);
  put(R"({"a":{"path":"/terminal/popout","w":400,"h":300,"x":10,"y":20}})");
  EXPECT_EQ(restore_saved_popouts(context_), 1u);
  EXPECT_EQ(json::write_compact(record("a")),
            R"({"h":300.0,"path":"/terminal/popout","w":400.0,"x":10.0,"y":20.0})");

  EXPECT_EQ(open_popout(context_, OpenRequest{"b", "/terminal/popout", "B", 100, 100, {}}), std::nullopt);
  // The window opened at its minimum and reported it: the record follows the window.
  EXPECT_EQ(json::write_compact(record("b")), R"({"h":220.0,"path":"/terminal/popout","title":"B","w":320.0,)"
                                              R"("x":800.0,"y":430.0})");
  close_popout(context_, "*");
  EXPECT_EQ(file(), "{}");
}

TEST_F(PopoutEventsTest, AWindowWhoseRecordVanishedSavesNothingWhenMoved) {
  put(R"({"a":{"path":"/terminal/popout"}})");
  restore_saved_popouts(context_);
  std::filesystem::remove(home_.file("popouts.json"));
  host_.move_window("popout-a", {1, 1});
  EXPECT_FALSE(file().has_value());
}

}  // namespace
}  // namespace corvan::popouts
