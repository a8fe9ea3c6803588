/*
 * Checks how the main window's size, place and maximized state travel between the prefs document
 * and the window. Two tables run the pure steps on parsed JSON: one turns a saved member into
 * window options, the other folds the window's present geometry back into the member. A separate
 * test feeds the memory of recent geometries with made-up times. The last fixture joins these
 * parts: events of an in-memory host reach the save function, which uses that memory and hands the
 * result to a writer on the real disk. That writer has to be flushed before the file is compared.
 */
#include "prefs/main_window.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "prefs/gated_disk.h"
#include "prefs/state_files.h"
#include "prefs/temp_home.h"
#include "support/in_memory_host.h"

namespace corvan::prefs {
namespace {

using corvan::testing::TempHome;

const AppConfig& config() { return host::example_config(); }

// One work area with its origin at 0,0. Both tables count on its size: the place 560,350 that
// stands for "centred" in the store cases is worked out from 2560x1600.
const std::vector<host::LogicalRect> kScreen = {{0, 0, 2560, 1600}};
// The second area begins where the first ends and reaches higher, so it covers x from 1920 to 4480
// and y from -200 to 1200. A negative y is therefore a visible place here, which a plain check for
// values below zero would get wrong.
const std::vector<host::LogicalRect> kTwoMonitors = {{0, 0, 1920, 1040}, {1920, -200, 2560, 1400}};

// The options a window was given, in one line that a table can hold.
std::string describe(const host::WindowOptions& o) {
  // The cast cuts off the fraction, so 1210.0 prints as 1210 and the table can hold whole numbers.
  // Two sizes that differ by less than one pixel can look the same in this text.
  auto number = [](double value) { return std::to_string(static_cast<long long>(value)); };
  std::string line = number(o.width) + "x" + number(o.height) + " ";
  // A position is there as a pair or not at all. Without one the word "centred" takes its place,
  // which is how the table tells a dropped place from a place at 0,0.
  line += o.position ? number(o.position->x) + "," + number(o.position->y) : "centred";
  if (o.maximized) line += " maximized";
  return line;
}

// One row of the restore table: the prefs text and the monitors go in, the described window comes
// out.
struct RestoreCase {
  const char* name;
  // The whole prefs document, not just its window member. It must parse strictly, or the test
  // stops before it restores anything.
  const char* prefs;
  // An empty list means that the host reported no monitors. A saved place is then kept unchecked,
  // as the row host_cannot_tell expects.
  std::vector<host::LogicalRect> work_areas;
  // The expected window in the form that describe() gives, such as "1210x770 80,40 maximized".
  const char* opens;
};

class RestoredMainWindowTest : public ::testing::TestWithParam<RestoreCase> {};

// The configured window goes in as the starting point and the prefs may change it. The size
// decides whether the member counts at all: without a numeric width and height, the place and the
// maximized flag beside them are ignored too. With a usable size, a bad place costs only the place
// and a bad flag only the flag.
TEST_P(RestoredMainWindowTest, OpensAsSavedOrAsAFirstStart) {
  const RestoreCase& c = GetParam();
  const auto prefs = json::parse_strict(c.prefs);
  ASSERT_TRUE(prefs.has_value()) << c.prefs;
  const host::WindowOptions configured = host::window_options_for(config().main_window);
  const host::WindowOptions options = restored_main_window(configured, *prefs, c.work_areas);
  EXPECT_EQ(describe(options), c.opens);
  // Only size, place and state come from the file.
  EXPECT_EQ(options.label, configured.label);
  EXPECT_EQ(options.url, configured.url);
  // The limits are written as numbers rather than compared with the configuration, since the row
  // too_small depends on them: a saved 300x100 must open as 1100x700.
  EXPECT_EQ(options.min_width, 1100);
  EXPECT_EQ(options.min_height, 700);
}

// The place 3000,-100 is used twice to show that the monitors decide. With one area of 1920x1040
// it lies beyond the right edge and the window opens centred. With the second monitor, 3000 falls
// between 1920 and 4480 and -100 between -200 and 1200, so it is kept. The size survives in both
// rows, and in far_off the maximized flag does too.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestoredMainWindowTest,
    ::testing::Values(
        RestoreCase{"first_start", R"({})", kScreen, "1440x900 centred"},
        RestoreCase{"other_members_only", R"({"appIcon":"dark","mainZoom":1.5})", kScreen, "1440x900 centred"},
        RestoreCase{"as_left", R"({"mainWindow":{"h":770.0,"w":1210.0,"x":80.0,"y":40.0}})", kScreen,
                    "1210x770 80,40"},
        RestoreCase{"integers", R"({"mainWindow":{"h":770,"w":1210,"x":80,"y":40}})", kScreen, "1210x770 80,40"},
        RestoreCase{"maximized", R"({"mainWindow":{"h":770,"maximized":true,"w":1210,"x":80,"y":40}})",
                    kScreen, "1210x770 80,40 maximized"},
        RestoreCase{"maximized_false", R"({"mainWindow":{"h":770,"maximized":false,"w":1210}})", kScreen,
                    "1210x770 centred"},
        RestoreCase{"maximized_not_a_boolean", R"({"mainWindow":{"h":770,"maximized":"yes","w":1210}})",
                    kScreen, "1210x770 centred"},
        RestoreCase{"no_place", R"({"mainWindow":{"h":770,"w":1210}})", kScreen, "1210x770 centred"},
        RestoreCase{"half_a_place", R"({"mainWindow":{"h":770,"w":1210,"x":80}})", kScreen, "1210x770 centred"},
        RestoreCase{"place_not_a_number", R"({"mainWindow":{"h":770,"w":1210,"x":"80","y":40}})", kScreen,
                    "1210x770 centred"},
        // The minimum size holds.
        RestoreCase{"too_small", R"({"mainWindow":{"h":100,"w":300,"x":0,"y":0}})", kScreen, "1100x700 0,0"},
        RestoreCase{"negative_size", R"({"mainWindow":{"h":-5,"w":-5}})", kScreen, "1100x700 centred"},
        // A place that no monitor shows any more is dropped, as a pop-out's is.
        RestoreCase{"monitor_unplugged", R"({"mainWindow":{"h":770,"w":1210,"x":3000,"y":-100}})",
                    {{0, 0, 1920, 1040}}, "1210x770 centred"},
        RestoreCase{"on_the_second_monitor", R"({"mainWindow":{"h":770,"w":1210,"x":3000,"y":-100}})",
                    kTwoMonitors, "1210x770 3000,-100"},
        RestoreCase{"far_off", R"({"mainWindow":{"h":770,"w":1210,"x":-90000,"y":50000,"maximized":true}})",
                    kScreen, "1210x770 centred maximized"},
        RestoreCase{"host_cannot_tell", R"({"mainWindow":{"h":770,"w":1210,"x":-90000,"y":50000}})", {},
                    "1210x770 -90000,50000"},
        // Garbage in the member: the first start's window, place and state ignored.
        RestoreCase{"member_a_string", R"({"mainWindow":"garbage"})", kScreen, "1440x900 centred"},
        RestoreCase{"member_an_array", R"({"mainWindow":[1210,770]})", kScreen, "1440x900 centred"},
        RestoreCase{"member_null", R"({"mainWindow":null})", kScreen, "1440x900 centred"},
        RestoreCase{"size_as_text", R"({"mainWindow":{"h":"770","w":"1210","x":80,"y":40,"maximized":true}})",
                    kScreen, "1440x900 centred"},
        RestoreCase{"no_height", R"({"mainWindow":{"w":1210,"x":80,"y":40,"maximized":true}})", kScreen,
                    "1440x900 centred"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// One row of the store table: a prefs document, the geometry the host reports now, and the
// document expected afterwards.
struct StoreCase {
  const char* name;
  const char* before;
  // Filled in the order x, y, width, height, maximized. A nullopt stands for a value that the host
  // could not read, and the saved value, if there is one, then stays.
  MainWindowGeometry now;
  const char* after;  // nullptr: nothing to write
};

class StoreMainWindowTest : public ::testing::TestWithParam<StoreCase> {};

// The function edits the document in place and returns whether there is something to write. With
// no saved member, a window at the first start's size and place counts as unmoved. One pixel of
// difference is allowed, so 561,349 still counts as 560,350, while 600,350 is a move and gets
// stored.
TEST_P(StoreMainWindowTest, KeepsTheNormalGeometryAndTheFilesOtherMembers) {
  const StoreCase& c = GetParam();
  auto prefs = json::parse_strict(c.before);
  ASSERT_TRUE(prefs.has_value()) << c.before;
  // The work areas are passed in because the centred place can only be worked out from them.
  // Without them the first start's window could not be told from one that the user placed.
  const bool changed = store_main_window(*prefs, c.now, config().main_window, kScreen);
  if (c.after == nullptr) {
    EXPECT_FALSE(changed);
    // The return value alone is not enough: the document must be unchanged as well, or an edit
    // could slip into the file with a later save of another member.
    EXPECT_EQ(json::write_compact(*prefs), json::write_compact(*json::parse_strict(c.before)));
  } else {
    EXPECT_TRUE(changed);
    // Comparing text also shows which numbers were written anew. A stored value prints as 770.0,
    // while one left alone keeps its saved form 770. In the row place_unknown the size becomes
    // 800.0 and 1300.0 but x and y stay 80 and 40.
    EXPECT_EQ(json::write_compact(*prefs), c.after);
  }
}

// 1440x900 centred on the 2560x1600 screen stands at 560,350.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoreMainWindowTest,
    ::testing::Values(
        // A first start that nobody moves writes nothing.
        StoreCase{"first_start_centred", "{}", {560, 350, 1440, 900, false}, nullptr},
        StoreCase{"first_start_a_pixel_off", R"({"appIcon":"dark"})", {561, 349, 1440, 900, false}, nullptr},
        StoreCase{"first_start_place_unknown", "{}", {std::nullopt, std::nullopt, 1440, 900, false}, nullptr},
        StoreCase{"first_start_moved", R"({"appIcon":"dark","mainZoom":1.25})", {600, 350, 1440, 900, false},
                  R"({"appIcon":"dark","mainWindow":{"h":900.0,"w":1440.0,"x":600.0,"y":350.0},"mainZoom":1.25})"},
        StoreCase{"first_start_resized", "{}", {560, 350, 1210, 770, false},
                  R"({"mainWindow":{"h":770.0,"w":1210.0,"x":560.0,"y":350.0}})"},
        StoreCase{"first_start_maximized", "{}", {0, 0, 2560, 1581, true},
                  R"({"mainWindow":{"h":900.0,"maximized":true,"w":1440.0}})"},
        StoreCase{"moved_again", R"({"mainWindow":{"h":770,"w":1210,"x":80,"y":40}})", {90, 45, 1210, 770, false},
                  R"({"mainWindow":{"h":770.0,"w":1210.0,"x":90.0,"y":45.0}})"},
        // Saved already: nothing to write, integers or not.
        StoreCase{"unchanged", R"({"mainWindow":{"h":770,"w":1210,"x":80,"y":40}})", {80, 40, 1210, 770, false},
                  nullptr},
        // Back at the first start's place, the saved member still says where it is.
        StoreCase{"back_in_the_middle", R"({"mainWindow":{"h":770,"w":1210,"x":80,"y":40}})",
                  {560, 350, 1440, 900, false},
                  R"({"mainWindow":{"h":900.0,"w":1440.0,"x":560.0,"y":350.0}})"},
        // Maximized: the size and place before it stay for un-maximizing.
        StoreCase{"maximized", R"({"appIcon":"dark","mainWindow":{"h":770,"w":1210,"x":80,"y":40}})",
                  {0, 0, 2560, 1581, true},
                  R"({"appIcon":"dark","mainWindow":{"h":770,"maximized":true,"w":1210,"x":80,"y":40}})"},
        StoreCase{"maximized_still", R"({"mainWindow":{"h":770,"maximized":true,"w":1210,"x":80,"y":40}})",
                  {0, 0, 2560, 1581, true}, nullptr},
        StoreCase{"unmaximized", R"({"mainWindow":{"h":770,"maximized":true,"w":1210,"x":80,"y":40}})",
                  {80, 40, 1210, 770, false}, R"({"mainWindow":{"h":770.0,"w":1210.0,"x":80.0,"y":40.0}})"},
        // What the host cannot read stays as saved.
        StoreCase{"place_unknown", R"({"mainWindow":{"h":770,"w":1210,"x":80,"y":40}})",
                  {std::nullopt, std::nullopt, 1300, 800, false},
                  R"({"mainWindow":{"h":800.0,"w":1300.0,"x":80,"y":40}})"},
        StoreCase{"size_unknown", R"({"mainWindow":{"h":770,"w":1210,"x":80,"y":40}})",
                  {100, 50, std::nullopt, std::nullopt, false},
                  R"({"mainWindow":{"h":770,"w":1210,"x":100.0,"y":50.0}})"},
        StoreCase{"nothing_readable_first", "{}", {std::nullopt, std::nullopt, std::nullopt, std::nullopt, false},
                  nullptr},
        // Members of a later version inside the member stay.
        StoreCase{"unknown_inner_member", R"({"mainWindow":{"h":770,"monitor":"DP-1","w":1210,"x":80,"y":40}})",
                  {90, 40, 1210, 770, false},
                  R"({"mainWindow":{"h":770.0,"monitor":"DP-1","w":1210.0,"x":90.0,"y":40.0}})"},
        // Garbage is replaced by the window as it is.
        StoreCase{"garbage_member", R"({"mainWindow":"garbage"})", {100, 50, 1210, 770, false},
                  R"({"mainWindow":{"h":770.0,"w":1210.0,"x":100.0,"y":50.0}})"},
        StoreCase{"garbage_member_at_first_start", R"({"mainWindow":[1]})", {560, 350, 1440, 900, false},
                  nullptr}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// A window manager may move a window to the corner and only then report it as maximized, so the
// last normal geometry can be a false one. The memory is asked at the moment of maximizing: if the
// latest change is very recent, it answers with the geometry that stood before that burst of
// changes, otherwise with nothing.
TEST(MainWindowMemory, AMoveJustBeforeMaximizingIsNotTheSizeAndPlaceToReturnTo) {
  using namespace std::chrono_literals;
  using Clock = MainWindowMemory::Clock;
  // The three geometries differ only in their place, and each has its own x (300, 0 and 320), so
  // comparing x is enough to tell which one came back.
  const MainWindowGeometry left{300, 200, 1210, 770, false};
  const MainWindowGeometry corner{0, 0, 1210, 770, false};
  const MainWindowGeometry dragged{320, 210, 1210, 770, false};
  // A fixed origin instead of the clock's present time. The notes carry their own offsets from it,
  // so the test needs no sleeping and gives the same result on a slow machine.
  const Clock::time_point t0{};
  struct Note {
    std::chrono::milliseconds at;
    MainWindowGeometry geometry;
  };
  // In settled_drag the drag ends at 5000 ms and the corner comes a second later, so the dragged
  // place had time to settle and its 320 is kept. In after_a_drag only 10 ms lie between the two,
  // so they count as one burst and the answer goes back to 300.
  const struct {
    const char* name;
    std::vector<Note> notes;
    std::chrono::milliseconds maximized_at;
    std::optional<double> kept_x;  // nothing: the latest geometry stands
  } cases[] = {
      // The window manager moved the window to the corner, then said "maximized".
      {"corner_then_maximized", {{0ms, left}, {5000ms, corner}}, 5030ms, 300},
      // The same geometry reported again is no change.
      {"repeated_report", {{0ms, left}, {5000ms, corner}, {5010ms, corner}}, 5030ms, 300},
      // Maximized a while after the last change: that change was the user's.
      {"maximized_later", {{0ms, left}, {5000ms, corner}}, 6000ms, std::nullopt},
      {"nothing_before", {{0ms, left}}, 30ms, std::nullopt},
      // A drag that ends just before maximizing: back to where the drag began.
      {"after_a_drag", {{0ms, left}, {5000ms, dragged}, {5010ms, corner}}, 5030ms, 300},
      {"settled_drag", {{0ms, left}, {5000ms, dragged}, {6000ms, corner}}, 6030ms, 320},
  };
  for (const auto& c : cases) {
    // A new memory for each case, since geometries noted by an earlier case would otherwise count
    // as the past of this one.
    MainWindowMemory memory;
    for (const Note& note : c.notes) memory.note_normal(note.geometry, t0 + note.at);
    const auto kept = memory.before_maximizing(t0 + c.maximized_at);
    // Two cases give nullopt here: no geometry was returned, or one whose x is unknown. The rows
    // that expect nothing rely on the first.
    EXPECT_EQ(kept ? kept->x : std::nullopt, c.kept_x) << c.name;
  }
}

// Runs the save path from a window event to the file on disk, with a pop-out beside the main
// window to show that its events are left out.
class MainWindowEventsTest : public ::testing::Test {
 protected:
  // The handler is registered before the windows are added, so it is in place for whatever the
  // host reports from then on. It hands the same memory to each call, because one event alone does
  // not tell what came before it.
  MainWindowEventsTest() {
    host_.set_monitor_work_areas(kScreen);
    host_.register_window_event_handler([this](const host::WindowEvent& event) {
      save_main_window_geometry(host_, writer_, config(), memory_, event);
    });
    host_.add_window("main");
    host_.add_window("popout-k");
  }

  // The writer works apart from the events, so the file is only compared after a flush. The 30
  // seconds are a limit for a stuck write, not a delay. The result is nullopt when the file does
  // not exist.
  std::optional<std::string> saved() {
    EXPECT_TRUE(writer_.flush(std::chrono::seconds(30)));
    return home_.read("prefs.json");
  }

  // Members are destroyed in reverse order: first the host with its handler, then the memory and
  // the writer that the handler uses, and the temporary home last. Another order could leave the
  // handler or the writer with something already gone.
  TempHome home_;
  StateWriter writer_{real_state_disk()};
  MainWindowMemory memory_;
  host::InMemoryHost host_;
};

// The host is driven in physical pixels and the file holds logical ones. At scale 2.0 the place
// 200,100 is saved as 100,50 and the size 2420x1540 as 1210x770, so the saved window does not
// depend on the scale of the monitor.
TEST_F(MainWindowEventsTest, TheMainWindowsMovesAndStateGoIntoThePrefsInLogicalPixels) {
  home_.write("prefs.json", R"({"appIcon":"dark"})");
  host_.set_scale("main", 2.0);
  host_.move_window("main", {200, 100});
  host_.resize_window("main", {2420, 1540});
  EXPECT_EQ(saved(), R"({"appIcon":"dark","mainWindow":{"h":770.0,"w":1210.0,"x":100.0,"y":50.0}})");

  // Maximizing adds the flag and leaves the saved size and place alone. Going back to normal
  // removes the member instead of storing false.
  host_.set_maximized("main", true);
  EXPECT_EQ(saved(), R"({"appIcon":"dark","mainWindow":{"h":770.0,"maximized":true,"w":1210.0,"x":100.0,"y":50.0}})");
  host_.set_maximized("main", false);
  EXPECT_EQ(saved(), R"({"appIcon":"dark","mainWindow":{"h":770.0,"w":1210.0,"x":100.0,"y":50.0}})");
}

TEST_F(MainWindowEventsTest, OtherWindowsAndOtherEventsWriteNothing) {
  host_.move_window("popout-k", {200, 100});
  host_.set_maximized("popout-k", true);
  // A main window whose geometry cannot be read has nothing to keep.
  host_.fail(host::Operation::outer_position);
  // Place and size both have to fail here. If one were still readable, there would be something to
  // save and the resize below could create the file.
  host_.fail(host::Operation::inner_size);
  host_.resize_window("main", {1210, 770});
  for (auto kind : {host::WindowEventKind::close_requested, host::WindowEventKind::destroyed,
                    host::WindowEventKind::zoomed, host::WindowEventKind::other}) {
    host_.send_window_event("main", kind);
  }
  // A missing file is not the whole check: the state directory must not have been created either,
  // so nothing was even begun on disk.
  EXPECT_FALSE(saved().has_value());
  EXPECT_FALSE(std::filesystem::exists(home_.state_dir()));
}

// The saved window is read from the file at the time of the call. The second write replaces the
// file between two calls on the same writer, and the second answer follows it: no place and no
// flag any more.
TEST_F(MainWindowEventsTest, TheHostsHookGivesTheSavedWindow) {
  home_.write("prefs.json", R"({"mainWindow":{"h":770,"maximized":true,"w":1210,"x":80,"y":40}})");
  const auto options =
      main_window_options(host_, writer_, config(), host::window_options_for(config().main_window));
  EXPECT_EQ(describe(options), "1210x770 80,40 maximized");

  home_.write("prefs.json", R"({"mainWindow":{"h":770,"w":1210}})");
  EXPECT_EQ(describe(main_window_options(host_, writer_, config(),
                                         host::window_options_for(config().main_window))),
            "1210x770 centred");
}

}  // namespace
}  // namespace corvan::prefs
