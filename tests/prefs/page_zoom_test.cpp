/*
 * Checks the main window's saved zoom: which values of the prefs member are accepted, how a zoom
 * event reaches the file, and that other members survive. Reading goes through the writer, so a
 * zoom that is saved but not yet on disk is already seen. Most tests use the real disk in a
 * temporary home and flush before they look at the file. One uses a disk with a gate, to hold a
 * write open while further zooms arrive.
 */
#include "prefs/page_zoom.h"

#include <gtest/gtest.h>

#include "prefs/app_icon.h"
#include "prefs/gated_disk.h"
#include "prefs/state_files.h"
#include "prefs/temp_home.h"
#include "support/in_memory_host.h"

namespace corvan::prefs {
namespace {

using corvan::testing::TempHome;

const AppConfig& config() { return host::example_config(); }

// The time limit turns a writer that never finishes into a failed expectation instead of a test
// that hangs.
void flush(StateWriter& writer) { EXPECT_TRUE(writer.flush(std::chrono::seconds(30))); }

// One row: the file's content and the zoom that it must lead to, both when read and when applied
// to the window.
struct SavedCase {
  const char* name;
  std::optional<std::string> file;  // nullopt: no prefs.json
  double zoom;
};

class SavedMainZoomTest : public ::testing::TestWithParam<SavedCase> {};

// Whatever the file says, the main window opens at a zoom it can take, and 100%
// needs no call.
TEST_P(SavedMainZoomTest, OnlyANumberFromHalfToThreeTimesIsKept) {
  const SavedCase& c = GetParam();
  TempHome home;
  if (c.file) home.write("prefs.json", *c.file);
  StateWriter writer(real_state_disk());
  host::InMemoryHost host;
  host.add_window("main");
  // The doubles are compared exactly. A value within the range must come back as written, not
  // rounded to a zoom step: 1.3 stays 1.3.
  EXPECT_EQ(read_main_zoom(writer, config()), c.zoom);
  apply_main_zoom(host, writer, config());
  EXPECT_EQ(host.window("main")->zoom, c.zoom);
  // A new window already stands at 1.0, so that value must cause no call, and any other value
  // exactly one.
  EXPECT_EQ(host.calls({"set_zoom"}).size(), c.zoom == 1.0 ? 0u : 1u);
  if (c.file) {
    flush(writer);
    EXPECT_EQ(home.read("prefs.json"), *c.file) << "reading changed the file";
  }
}

// Both ends of the range belong to it: 0.5 and 3.0 are kept, while 0.49 and 3.01 fall back to 1.0.
// A value outside is not moved to the nearest end, so 10 gives 1.0 and not 3.0. Member names are
// matched by case, and the damaged file, which lacks its closing brace, counts as having no zoom.
INSTANTIATE_TEST_SUITE_P(
    Cases, SavedMainZoomTest,
    ::testing::Values(SavedCase{"no_file", std::nullopt, 1.0},
                      SavedCase{"no_member", R"({"appIcon":"dark"})", 1.0},
                      SavedCase{"kept", R"({"appIcon":"dark","mainZoom":1.25})", 1.25},
                      SavedCase{"integer", R"({"mainZoom":2})", 2.0},
                      SavedCase{"lowest", R"({"mainZoom":0.5})", 0.5},
                      SavedCase{"highest", R"({"mainZoom":3.0})", 3.0},
                      SavedCase{"between_steps", R"({"mainZoom":1.3})", 1.3},
                      SavedCase{"string", R"({"mainZoom":"1.5"})", 1.0},
                      SavedCase{"nan_text", R"({"mainZoom":"NaN"})", 1.0},
                      SavedCase{"null", R"({"mainZoom":null})", 1.0},
                      SavedCase{"boolean", R"({"mainZoom":true})", 1.0},
                      SavedCase{"negative", R"({"mainZoom":-1.5})", 1.0},
                      SavedCase{"zero", R"({"mainZoom":0})", 1.0},
                      SavedCase{"just_below", R"({"mainZoom":0.49})", 1.0},
                      SavedCase{"just_above", R"({"mainZoom":3.01})", 1.0},
                      SavedCase{"ten", R"({"mainZoom":10})", 1.0},
                      SavedCase{"huge", R"({"mainZoom":1e300})", 1.0},
                      SavedCase{"other_case", R"({"MainZoom":1.5})", 1.0},
                      SavedCase{"damaged_file", R"({"mainZoom":1.5)", 1.0}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// Zooms windows of the in-memory host and looks at what arrives in the prefs file.
class MainZoomSaveTest : public ::testing::Test {
 protected:
  MainZoomSaveTest() {
    host_.add_window("main");
    host_.add_window("popout-a");
    host_.register_window_event_handler(
        [this](const host::WindowEvent& event) { on_main_window_event(host_, writer_, config(), event); });
  }
  // Flushes first, since the event only hands the zoom to the writer. Gives nullopt if there is no
  // file.
  std::optional<std::string> file() {
    flush(writer_);
    return home_.read("prefs.json");
  }

  // Declared first and so destroyed last, after the writer that saves into it.
  TempHome home_;
  host::InMemoryHost host_;
  StateWriter writer_{real_state_disk()};
};

// 100% is stored by leaving the member out, so the last step must bring the file back to its first
// content, with the other members untouched.
TEST_F(MainZoomSaveTest, AZoomIsSavedBesideTheOtherMembersAnd100PercentIsNoMember) {
  home_.write("prefs.json", R"({"appIcon":"dark","other":[1]})");
  host_.zoom_window("main", 1.1);
  EXPECT_EQ(file(), R"({"appIcon":"dark","mainZoom":1.1,"other":[1]})");
  host_.zoom_window("main", 0.5);
  EXPECT_EQ(file(), R"({"appIcon":"dark","mainZoom":0.5,"other":[1]})");
  EXPECT_EQ(read_main_zoom(writer_, config()), 0.5);
  host_.zoom_window("main", 1.0);
  EXPECT_EQ(file(), R"({"appIcon":"dark","other":[1]})");
}

TEST_F(MainZoomSaveTest, AFileThatNeverHeldAZoomIsNotWrittenFor100Percent) {
  host_.zoom_window("main", 1.0);
  EXPECT_EQ(file(), std::nullopt);
  // The extra spaces are a marker: a save writes compact JSON, so they would be lost if the file
  // were written again, even with the same members.
  const std::string spaced = R"({ "appIcon" : "dark" })";
  home_.write("prefs.json", spaced);
  host_.zoom_window("main", 1.0);
  EXPECT_EQ(file(), spaced);
}

TEST_F(MainZoomSaveTest, OnlyTheMainWindowsZoomEventsCount) {
  home_.write("prefs.json", R"({"appIcon":"dark"})");
  host_.zoom_window("popout-a", 2.0);
  host_.send_window_event("main", host::WindowEventKind::moved);
  host_.send_window_event("main", host::WindowEventKind::resized);
  EXPECT_EQ(file(), R"({"appIcon":"dark"})");
  // Looks at the calls as well as the file: for another window's zoom, or a move or resize of the
  // main one, the handler must return before it asks the host for a zoom.
  EXPECT_TRUE(host_.calls({"zoom"}).empty()) << "asked the host for nothing";

  host_.fail(host::Operation::zoom);
  host_.zoom_window("main", 2.0);
  EXPECT_EQ(file(), R"({"appIcon":"dark"})") << "a zoom the host cannot tell saves nothing";
}

// The window's events must not be held up by a slow disk. The first zoom is held in the middle of
// its write while three more arrive; these calls must return at once, and only the newest value
// may be written afterwards.
TEST(MainZoomSave, NeverWaitsForTheDisk) {
  TempHome home;
  corvan::testing::GatedDisk disk;
  const auto path = *state_file_path(config().bundle_id, kPrefsFile);
  host::InMemoryHost host;
  host.add_window("main");
  StateWriter writer(disk.disk());
  host.register_window_event_handler(
      [&](const host::WindowEvent& event) { on_main_window_event(host, writer, config(), event); });
  disk.close_gate();
  host.zoom_window("main", 1.1);
  // Makes sure that the write of 1.1 has begun before the next zooms come. Without this wait they
  // could replace 1.1 before it reached the disk, and the two writes expected below would not be
  // certain.
  disk.wait_started(1);  // hangs at the gate
  for (double zoom : {1.25, 1.5, 1.75}) host.zoom_window("main", zoom);
  EXPECT_EQ(read_main_zoom(writer, config()), 1.75) << "saved, written or not";
  disk.open_gate();
  flush(writer);
  // Four zooms give two writes: 1.1, already under way, and 1.75. The values 1.25 and 1.5 were
  // replaced while they waited.
  EXPECT_EQ(disk.written(path), (std::vector<std::string>{R"({"mainZoom":1.1})", R"({"mainZoom":1.75})"}));
}

// The icon and the zoom share one file, so saving one must carry the other along, even when its
// value is unusable.
TEST(MainZoomAndIcon, SetAppIconKeepsTheMainWindowsZoomAndOtherMembers) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"appIcon":"light","mainZoom":1.5,"x":1})", R"({"appIcon":"dark","mainZoom":1.5,"x":1})"},
      // A damaged zoom is kept as it is: it still means 100%.
      {R"({"mainZoom":"big"})", R"({"appIcon":"dark","mainZoom":"big"})"},
      {R"({"x":1})", R"({"appIcon":"dark","x":1})"},
  };
  for (const auto& [before, after] : cases) {
    TempHome home;
    home.write("prefs.json", before);
    host::InMemoryHost host;
    StateWriter writer(real_state_disk());
    EXPECT_EQ(*set_app_icon(host, writer, config(), "dark").variant, "dark");
    flush(writer);
    EXPECT_EQ(home.read("prefs.json"), after) << before;
  }
}

// The result says whether the object changed, which tells a caller if a write is needed. Storing
// 2.5 twice gives true and then false, and so does removing the member twice.
TEST(StoreZoom, WritesAFactorAndRemovesTheMemberFor100Percent) {
  json::Json object = json::Json::object();
  EXPECT_TRUE(store_zoom(object, "zoom", 2.5));
  EXPECT_EQ(json::write_compact(object), R"({"zoom":2.5})");
  EXPECT_FALSE(store_zoom(object, "zoom", 2.5)) << "nothing to change";
  EXPECT_TRUE(store_zoom(object, "zoom", 1.0));
  EXPECT_EQ(json::write_compact(object), "{}");
  EXPECT_FALSE(store_zoom(object, "zoom", 1.0));
  // A factor that would not read back as itself is 100% too.
  object["zoom"] = 2.0;
  // 7.0 lies above the highest zoom of 3, so the old 2.0 is removed rather than left in place, and
  // the removal counts as a change.
  EXPECT_TRUE(store_zoom(object, "zoom", 7.0));
  EXPECT_EQ(json::write_compact(object), "{}");
}

}  // namespace
}  // namespace corvan::prefs
