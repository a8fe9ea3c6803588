// A writer killed (SIGKILL) at any moment of a save leaves the state file holding
// one whole document, old or new, and at most one temporary file of its own.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "json/json.h"
#include "prefs/state_files.h"
#include "prefs/temp_home.h"

namespace corvan::prefs {
namespace {

using corvan::testing::TempHome;

constexpr std::string_view kBundle = "example.corvan.app.desktop";
constexpr std::string_view kFile = "popouts.json";

// How many kills: a few hundred by default; CORVAN_KILL_CYCLES raises it for a long run.
int kill_cycles() {
  if (const char* text = std::getenv("CORVAN_KILL_CYCLES")) {
    int wanted = std::atoi(text);
    if (wanted > 0) return wanted;
  }
  return 300;
}

// Two documents of clearly different sizes, so that a torn write would show as a
// length or content that is neither.
json::Json small_document() { return json::Json::object({{"a", {{"x", 1}}}}); }

json::Json large_document() {
  json::Json records = json::Json::object();
  for (int i = 0; i < 2000; ++i) {
    records["key" + std::to_string(i)] = {{"x", i}, {"y", -i}, {"title", std::string(40, 'q')}};
  }
  return records;
}

// Forks a child that saves the two documents in turn, without end. The child tells
// the parent through the pipe once its loop has begun.
pid_t start_writer(const json::Json& first, const json::Json& second) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    save_state_object(kBundle, kFile, first);
    (void)!::write(ready[1], "r", 1);
    for (bool flip = false;; flip = !flip) save_state_object(kBundle, kFile, flip ? first : second);
  }
  ::close(ready[1]);
  char byte = 0;
  if (child > 0) (void)!::read(ready[0], &byte, 1);
  ::close(ready[0]);
  return child;
}

TEST(KillDuringSave, FileIsAlwaysOneWholeDocument) {
  TempHome home(kBundle);
  const std::string small = json::write_compact(small_document());
  const std::string large = json::write_compact(large_document());
  ASSERT_NE(small.size(), large.size());

  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> delay_us(0, 20000);
  const int cycles = kill_cycles();
  std::set<std::string> temporaries;
  int seen_small = 0;
  int seen_large = 0;

  for (int cycle = 0; cycle < cycles; ++cycle) {
    pid_t writer = start_writer(small_document(), large_document());
    ASSERT_GT(writer, 0) << "fork failed";
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ASSERT_EQ(::kill(writer, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    auto content = home.read(kFile);
    ASSERT_TRUE(content.has_value()) << "the file vanished after kill " << cycle;
    ASSERT_TRUE(*content == small || *content == large)
        << "kill " << cycle << " left " << content->size() << " bytes that are neither document";
    (*content == small ? seen_small : seen_large) += 1;

    // What a kill can leave besides the file: the killed writer's one temporary file,
    // named after the file and the writer's process id.
    const std::string own_prefix = "." + std::string(kFile) + "." + std::to_string(writer) + ".";
    int new_temporaries = 0;
    for (const auto& name : home.state_dir_entries()) {
      if (name == kFile || temporaries.count(name) != 0) continue;
      EXPECT_EQ(name.rfind(own_prefix, 0), 0u) << "unexpected entry " << name << " after kill " << cycle;
      temporaries.insert(name);
      ++new_temporaries;
    }
    EXPECT_LE(new_temporaries, 1) << "kill " << cycle;
  }
  // Both documents were seen, so kills did land in different phases of the loop.
  EXPECT_GT(seen_small, 0);
  EXPECT_GT(seen_large, 0);
  // The program reads the file alone: a leftover temporary file changes nothing.
  auto loaded = load_state_object(kBundle, kFile);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_TRUE(*loaded == small_document() || *loaded == large_document());
  std::printf("%d kills: %d left the small document, %d the large one, %zu temporary files seen\n",
              cycles, seen_small, seen_large, temporaries.size());

  // The next save removes what the killed writers left: nothing piles up.
  save_state_object(kBundle, kFile, small_document());
  EXPECT_EQ(home.state_dir_entries(), std::vector<std::string>{std::string(kFile)});
}

TEST(KillDuringSave, OnlyTemporaryFilesOfGoneWritersAreRemoved) {
  TempHome home(kBundle);
  save_state_object(kBundle, kFile, small_document());

  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string prefix = "." + std::string(kFile) + ".";
  const std::string abandoned = prefix + std::to_string(gone) + ".17.tmp";
  const std::string live_writer = prefix + std::to_string(::getppid()) + ".18.tmp";
  const std::string other_file = ".prefs.json." + std::to_string(gone) + ".19.tmp";
  const std::string not_ours = prefix + "x" + std::to_string(gone) + ".20.tmp";
  for (const std::string& name : {abandoned, live_writer, other_file, not_ours}) {
    home.write(name, "partial");
  }

  save_state_object(kBundle, kFile, large_document());

  std::vector<std::string> expected = {other_file, not_ours, live_writer, std::string(kFile)};
  std::sort(expected.begin(), expected.end());
  auto entries = home.state_dir_entries();
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, expected);
  EXPECT_EQ(home.read(kFile), json::write_compact(large_document()));
}

}  // namespace
}  // namespace corvan::prefs
