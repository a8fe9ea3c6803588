/*
 * Checks how an icon variant is checked, saved, read back and shown on the host. The save tests
 * pass a variant to set_app_icon, which hands the file to a StateWriter and the image to an
 * in-memory host that counts the changes. A save stays pending until the writer gets to it, so the
 * file is compared only after flush, while get_app_icon must answer with the new variant before
 * that. One test replaces the real disk with a gated one to hold a write open, and the last two
 * use apply_app_icon without a writer.
 */
#include "prefs/app_icon.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "support/in_memory_host.h"
#include "prefs/gated_disk.h"
#include "prefs/state_files.h"
#include "prefs/state_writer.h"
#include "prefs/temp_home.h"

namespace corvan::prefs {
namespace {

using corvan::testing::TempHome;

const AppConfig& config() { return host::example_config(); }

// The writer's pending saves, written.
void flush(StateWriter& writer) { EXPECT_TRUE(writer.flush(std::chrono::seconds(30))); }

// A copy in a vector, because std::span has no operator== for the expectations to use.
std::vector<std::uint8_t> bytes(std::span<const std::uint8_t> image) { return {image.begin(), image.end()}; }

struct SavedCase {
  const char* name;
  std::optional<std::string> file;  // nullopt: no prefs.json
  std::string_view variant;
};

class SavedVariantTest : public ::testing::TestWithParam<SavedCase> {};

TEST_P(SavedVariantTest, OnlyExactlyDarkIsDark) {
  TempHome home;
  if (GetParam().file) home.write("prefs.json", *GetParam().file);
  StateWriter writer(real_state_disk());
  EXPECT_EQ(read_saved_variant(writer, config()), GetParam().variant);
  // This writer has been given no save, so the file alone decides and both readers must agree.
  EXPECT_EQ(get_app_icon(writer, config()), GetParam().variant);
}

// The damaged case lacks its closing brace: the right member is there, but the text as a whole is
// not valid JSON, so it counts as light.
INSTANTIATE_TEST_SUITE_P(
    Cases, SavedVariantTest,
    ::testing::Values(SavedCase{"no_file", std::nullopt, "light"},
                      SavedCase{"dark", R"({"appIcon":"dark"})", "dark"},
                      SavedCase{"light", R"({"appIcon":"light"})", "light"},
                      SavedCase{"dark_with_other_members", R"({"a":1,"appIcon":"dark","z":[]})", "dark"},
                      SavedCase{"dark_in_capitals", R"({"appIcon":"DARK"})", "light"},
                      SavedCase{"dark_with_blank", R"({"appIcon":"dark "})", "light"},
                      SavedCase{"number", R"({"appIcon":1})", "light"},
                      SavedCase{"null", R"({"appIcon":null})", "light"},
                      SavedCase{"other_key_case", R"({"AppIcon":"dark"})", "light"},
                      SavedCase{"array", R"(["dark"])", "light"},
                      SavedCase{"damaged", R"({"appIcon":"dark")", "light"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(SetAppIcon, WritesTheExactFileAndAppliesTheImage) {
  struct Case {
    std::string_view variant;
    std::optional<std::string> before;
    // Compared byte for byte, so member order and spacing count too: an appIcon added to
    // {"keep":"me"} has to come out in front of keep.
    std::string after;
    std::span<const std::uint8_t> image;
  };
  const Case cases[] = {
      {"dark", std::nullopt, R"({"appIcon":"dark"})", config().dark_icon_png},
      {"light", std::nullopt, R"({"appIcon":"light"})", config().light_icon_png},
      // Only the variant changes: members of another version of the program stay.
      {"dark", R"({"appIcon":"light","keep":"me","z":[1,{"a":null}]})",
       R"({"appIcon":"dark","keep":"me","z":[1,{"a":null}]})", config().dark_icon_png},
      {"light", R"({"keep":"me"})", R"({"appIcon":"light","keep":"me"})", config().light_icon_png},
      // A damaged file is replaced whole.
      {"dark", R"({"appIcon":"light"} x)", R"({"appIcon":"dark"})", config().dark_icon_png},
      {"dark", R"(["keep"])", R"({"appIcon":"dark"})", config().dark_icon_png},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before.value_or("no file"));
    TempHome home;
    if (c.before) home.write("prefs.json", *c.before);
    host::InMemoryHost host;
    StateWriter writer(real_state_disk());
    auto outcome = set_app_icon(host, writer, config(), c.variant);
    ASSERT_TRUE(outcome.variant.has_value()) << c.variant;
    EXPECT_EQ(*outcome.variant, c.variant);
    EXPECT_EQ(get_app_icon(writer, config()), c.variant) << "saved, written or not";
    flush(writer);
    EXPECT_EQ(home.read("prefs.json"), c.after);
    // Applied at once: the caller is on the main thread.
    EXPECT_EQ(host.app_icon_changes(), 1);
    EXPECT_EQ(host.app_icon(), bytes(c.image));
  }
}

TEST(SetAppIcon, RefusesAnythingButTheTwoWords) {
  // "darkness" and "dar" would get past a comparison of prefixes, in one direction or the other.
  for (std::string_view variant : {"Dark", "LIGHT", " dark", "light ", "", "darkness", "dar"}) {
    TempHome home;
    home.write("prefs.json", R"({"appIcon":"dark","x":1})");
    host::InMemoryHost host;
    StateWriter writer(real_state_disk());
    auto outcome = set_app_icon(host, writer, config(), variant);
    EXPECT_FALSE(outcome.variant.has_value()) << variant;
    EXPECT_EQ(outcome.error, "variant must be light or dark");
    // Pushes out a save that was queued by mistake; without this the unchanged file below would
    // prove nothing.
    flush(writer);
    EXPECT_EQ(home.read("prefs.json"), R"({"appIcon":"dark","x":1})");
    EXPECT_EQ(host.app_icon_changes(), 0);
  }
}

TEST(SetAppIcon, WritesAndAppliesEveryTime) {
  TempHome home;
  host::InMemoryHost host;
  StateWriter writer(real_state_disk());
  set_app_icon(host, writer, config(), "dark");
  // The first save must be on disk before the file is removed, or its late write could recreate
  // the file and hide a second call that saved nothing.
  flush(writer);
  std::filesystem::remove(home.file("prefs.json"));
  set_app_icon(host, writer, config(), "dark");
  flush(writer);
  EXPECT_EQ(home.read("prefs.json"), R"({"appIcon":"dark"})");
  EXPECT_EQ(host.app_icon_changes(), 2);
}

TEST(SetAppIcon, AppliesEvenWhenTheFileCannotBeWritten) {
  TempHome home;
  // A regular file then takes the place of the state directory, so nothing can be created inside
  // it, even by root. The parent is made first because ofstream creates no directories.
  std::filesystem::create_directories(home.home() / ".config");
  { std::ofstream(home.state_dir()) << "in the way"; }
  host::InMemoryHost host;
  StateWriter writer(real_state_disk());
  auto outcome = set_app_icon(host, writer, config(), "dark");
  EXPECT_EQ(outcome.variant, std::optional<std::string_view>("dark"));
  EXPECT_EQ(host.app_icon(), bytes(config().dark_icon_png));
  // Still expected to return true although the write fails: it tells that nothing is pending, not
  // that the file was saved.
  flush(writer);
  EXPECT_EQ(read_saved_variant(writer, config()), "light") << "the failed write is dropped";
}

TEST(SetAppIcon, NeverWaitsForTheDiskAndIsReadBackAtOnce) {
  TempHome home;
  corvan::testing::GatedDisk disk;
  const auto path = *state_file_path(config().bundle_id, kPrefsFile);
  host::InMemoryHost host;
  StateWriter writer(disk.disk());
  disk.close_gate();
  set_app_icon(host, writer, config(), "dark");
  // The write of "dark" must have begun before the next calls; if it were still pending, a later
  // variant could replace it and the list of writes would be shorter.
  disk.wait_started(1);  // hangs at the gate
  // All three calls run while the gate is shut, so a call that waited for the disk would hang
  // here.
  for (std::string_view variant : {"light", "dark", "light"}) {
    EXPECT_EQ(*set_app_icon(host, writer, config(), variant).variant, variant);
    EXPECT_EQ(get_app_icon(writer, config()), variant);
  }
  // One change from the first call and three from the loop: the images do not wait for the gate.
  EXPECT_EQ(host.app_icon_changes(), 4);
  disk.open_gate();
  flush(writer);
  // Four saves make two writes: the "dark" already under way, then the last "light". The two
  // variants between them are replaced while pending and never reach the disk.
  EXPECT_EQ(disk.written(path), (std::vector<std::string>{R"({"appIcon":"dark"})", R"({"appIcon":"light"})"}));
}

TEST(ApplyAppIcon, OffTheMainThreadItIsQueuedAndDroppedWhenTheLoopIsGone) {
  host::InMemoryHost host;
  // The main thread is blocked in join, so apply_app_icon must queue its work and return; waiting
  // for the main thread would deadlock.
  std::thread([&] { apply_app_icon(host, config(), "dark"); }).join();
  EXPECT_EQ(host.app_icon_changes(), 0) << "must wait for the main thread";
  EXPECT_EQ(host.run_pending_main_tasks(), 1u);
  EXPECT_EQ(host.app_icon(), bytes(config().dark_icon_png));

  host.stop_main_loop();
  std::thread([&] { apply_app_icon(host, config(), "light"); }).join();
  host.run_pending_main_tasks();
  // Still the one change from the first half: the task sent after the loop stopped has not run.
  EXPECT_EQ(host.app_icon_changes(), 1);
  EXPECT_TRUE(host.threading_violations().empty());
}

TEST(ApplyAppIcon, AnythingButDarkShowsTheLightImage) {
  host::InMemoryHost host;
  // Unlike set_app_icon, which refuses this word, applying falls back to the light image.
  apply_app_icon(host, config(), "DARK");
  EXPECT_EQ(host.app_icon(), bytes(config().light_icon_png));
  apply_app_icon(host, config(), "dark");
  EXPECT_EQ(host.app_icon(), bytes(config().dark_icon_png));
}

}  // namespace
}  // namespace corvan::prefs
