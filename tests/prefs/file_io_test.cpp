// The atomic replace as users meet it: state files kept as symbolic links into
// another directory, files made read-only, modes and owners, and the temporary
// files that a killed writer leaves behind.

#include "prefs/file_io.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace corvan::prefs {
namespace {

namespace fs = std::filesystem;

// A fresh directory for one test, gone when the test ends. Open to every user, so
// that a child process running as another user can reach it.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "corvan-file-io-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    fs::permissions(root_, fs::perms::all);
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  // "{root}" at the start of `text` stands for the scratch directory.
  std::string expand(std::string text) const {
    const std::string placeholder = "{root}";
    if (text.starts_with(placeholder)) text.replace(0, placeholder.size(), root_.string());
    return text;
  }

  // `relative` inside the scratch directory (or "{root}/...").
  fs::path at(const std::string& relative) const {
    const fs::path expanded = expand(relative);
    return expanded.is_absolute() ? expanded : root_ / expanded;
  }

  void make_directory(const std::string& relative) const { fs::create_directories(at(relative)); }

  void write(const std::string& relative, std::string_view bytes, fs::perms mode = fs::perms(0644)) const {
    fs::create_directories(at(relative).parent_path());
    {
      std::ofstream out(at(relative), std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    fs::permissions(at(relative), mode);
  }

  // A link at `relative` whose text is `text`, "{root}" expanded.
  void link(const std::string& relative, const std::string& text) const {
    fs::create_directories(at(relative).parent_path());
    fs::create_symlink(expand(text), at(relative));
  }

  std::optional<std::string> read(const std::string& relative) const {
    std::ifstream in(at(relative), std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // The entries of a directory, sorted: to see that no temporary file is left.
  std::vector<std::string> entries(const std::string& relative) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(at(relative))) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  struct stat status(const std::string& relative) const {
    struct stat result {};
    if (::lstat(at(relative).c_str(), &result) != 0) throw std::runtime_error("lstat " + relative);
    return result;
  }

 private:
  fs::path root_;
};

// Sets the umask for one scope.
class Umask {
 public:
  explicit Umask(mode_t mask) : saved_(::umask(mask)) {}
  ~Umask() { ::umask(saved_); }
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;

 private:
  mode_t saved_;
};

mode_t permission_bits(const struct stat& status) { return status.st_mode & 07777; }

// ---- symbolic links ----

struct Link {
  std::string at;
  std::string text;
};

struct LinkCase {
  const char* name;
  std::vector<std::string> directories;  // made first
  std::vector<Link> links;               // the chain, as the user made it
  std::string saved;                     // the path the program saves to
  std::string target;                    // where the new content must land
  bool target_exists;
};

class LinkedStateFileTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkedStateFileTest, TheLinksStayAndTheTargetGetsTheNewContent) {
  const LinkCase& test = GetParam();
  Scratch scratch;
  for (const auto& directory : test.directories) scratch.make_directory(directory);
  if (test.target_exists) scratch.write(test.target, "{\"old\":1}");
  for (const auto& link : test.links) scratch.link(link.at, link.text);

  ASSERT_TRUE(replace_file_atomically(scratch.at(test.saved), "{\"new\":2}"));

  EXPECT_EQ(scratch.read(test.target), "{\"new\":2}");
  EXPECT_TRUE(S_ISREG(scratch.status(test.target).st_mode));
  for (const auto& link : test.links) {
    ASSERT_TRUE(S_ISLNK(scratch.status(link.at).st_mode)) << link.at << " is no longer a link";
    EXPECT_EQ(fs::read_symlink(scratch.at(link.at)), fs::path(scratch.expand(link.text)));
  }
  // Reading through the link gives what was saved; no temporary file stays anywhere.
  EXPECT_EQ(read_whole_file(scratch.at(test.saved), 100), "{\"new\":2}");
  for (const auto& entry : fs::recursive_directory_iterator(scratch.at(""))) {
    EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Links, LinkedStateFileTest,
    ::testing::Values(
        LinkCase{"relative_same_directory", {"state"}, {{"state/popouts.json", "real.json"}},
                 "state/popouts.json", "state/real.json", true},
        LinkCase{"relative_into_another_directory", {"state"},
                 {{"state/popouts.json", "../dotfiles/popouts.json"}}, "state/popouts.json",
                 "dotfiles/popouts.json", true},
        LinkCase{"absolute_into_another_directory", {"state"},
                 {{"state/popouts.json", "{root}/dotfiles/popouts.json"}}, "state/popouts.json",
                 "dotfiles/popouts.json", true},
        LinkCase{"chain_of_relative_and_absolute", {"state"},
                 {{"state/popouts.json", "../hop/one"},
                  {"hop/one", "{root}/hop/deeper/two"},
                  {"hop/deeper/two", "../../dotfiles/popouts.json"}},
                 "state/popouts.json", "dotfiles/popouts.json", true},
        // The link's directory is reached through a linked directory: ".." in the
        // link's text is taken from where the directory really is, as the kernel does.
        LinkCase{"relative_link_inside_a_linked_directory", {"deep/er/state"},
                 {{"alias", "deep/er/state"}, {"deep/er/state/popouts.json", "../dotfiles/popouts.json"}},
                 "alias/popouts.json", "deep/er/dotfiles/popouts.json", true},
        LinkCase{"dangling_into_an_existing_directory", {"state", "dotfiles"},
                 {{"state/popouts.json", "../dotfiles/popouts.json"}}, "state/popouts.json",
                 "dotfiles/popouts.json", false},
        LinkCase{"dangling_absolute_chain", {"state", "dotfiles"},
                 {{"state/popouts.json", "{root}/hop"}, {"hop", "dotfiles/new.json"}}, "state/popouts.json",
                 "dotfiles/new.json", false}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

struct FailingLinkCase {
  const char* name;
  std::vector<Link> links;
};

class FailingLinkTest : public ::testing::TestWithParam<FailingLinkCase> {};

TEST_P(FailingLinkTest, TheSaveFailsAndChangesNothing) {
  Scratch scratch;
  scratch.make_directory("state");
  for (const auto& link : GetParam().links) scratch.link(link.at, link.text);
  const auto before = scratch.entries("");
  const auto state_before = scratch.entries("state");

  EXPECT_FALSE(replace_file_atomically(scratch.at("state/popouts.json"), "{}"));

  EXPECT_EQ(scratch.entries(""), before);
  EXPECT_EQ(scratch.entries("state"), state_before);
  for (const auto& link : GetParam().links) {
    EXPECT_TRUE(S_ISLNK(scratch.status(link.at).st_mode)) << link.at;
    EXPECT_EQ(fs::read_symlink(scratch.at(link.at)), fs::path(link.text));
  }
  EXPECT_FALSE(read_whole_file(scratch.at("state/popouts.json"), 100).has_value());
}

std::vector<Link> long_chain(int links) {
  std::vector<Link> chain{{"state/popouts.json", "../l1"}};
  for (int i = 1; i < links; ++i) chain.push_back({"l" + std::to_string(i), "l" + std::to_string(i + 1)});
  return chain;
}

INSTANTIATE_TEST_SUITE_P(
    Links, FailingLinkTest,
    ::testing::Values(
        FailingLinkCase{"dangling_into_a_missing_directory", {{"state/popouts.json", "../gone/popouts.json"}}},
        FailingLinkCase{"link_to_itself", {{"state/popouts.json", "popouts.json"}}},
        FailingLinkCase{"loop_of_two", {{"state/popouts.json", "../a"}, {"a", "state/popouts.json"}}},
        FailingLinkCase{"loop_further_down", {{"state/popouts.json", "../a"}, {"a", "b"}, {"b", "a"}}},
        FailingLinkCase{"chain_longer_than_the_kernel_follows", long_chain(60)}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(LinkedStateFile, AChainAsLongAsTheKernelFollowsIsFollowed) {
  Scratch scratch;
  scratch.make_directory("state");
  scratch.write("l40", "old");
  for (const auto& link : long_chain(39)) scratch.link(link.at, link.text);
  scratch.link("l39", "l40");
  ASSERT_TRUE(read_whole_file(scratch.at("state/popouts.json"), 100).has_value()) << "the kernel follows it";
  EXPECT_TRUE(replace_file_atomically(scratch.at("state/popouts.json"), "new"));
  EXPECT_EQ(scratch.read("l40"), "new");
  EXPECT_TRUE(S_ISLNK(scratch.status("l39").st_mode));
}

// ---- permission bits and owners ----

struct ModeCase {
  mode_t mode;
  mode_t umask;
  bool replaced;
};

class StateFileModeTest : public ::testing::TestWithParam<ModeCase> {};

// A file without write permission keeps its bytes whoever runs the program (root
// included); a writable one is replaced and the new file has the old bits, not the
// umask's.
TEST_P(StateFileModeTest, ReadOnlyFilesStayAndModesAreKept) {
  const ModeCase& test = GetParam();
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "through a link" : "the file itself");
    Scratch scratch;
    const std::string file = linked ? "dotfiles/popouts.json" : "state/popouts.json";
    scratch.make_directory("state");
    scratch.write(file, "{\"old\":1}", fs::perms(test.mode));
    if (linked) scratch.link("state/popouts.json", "../dotfiles/popouts.json");
    const ino_t old_inode = scratch.status(file).st_ino;

    bool replaced = false;
    {
      Umask mask(test.umask);
      replaced = replace_file_atomically(scratch.at("state/popouts.json"), "{\"new\":2}");
    }

    EXPECT_EQ(replaced, test.replaced);
    EXPECT_EQ(scratch.read(file), test.replaced ? "{\"new\":2}" : "{\"old\":1}");
    EXPECT_EQ(scratch.status(file).st_ino == old_inode, !test.replaced) << "a refused save must not rename";
    EXPECT_EQ(permission_bits(scratch.status(file)), test.mode);
    EXPECT_EQ(scratch.entries("state"), std::vector<std::string>{"popouts.json"});
    if (linked) {
      EXPECT_TRUE(S_ISLNK(scratch.status("state/popouts.json").st_mode));
      EXPECT_EQ(scratch.entries("dotfiles"), std::vector<std::string>{"popouts.json"});
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, StateFileModeTest,
                         ::testing::Values(ModeCase{0444, 022, false}, ModeCase{0400, 0, false},
                                           ModeCase{0440, 077, false}, ModeCase{0555, 022, false},
                                           ModeCase{0600, 022, true}, ModeCase{0600, 0, true},
                                           ModeCase{0644, 077, true}, ModeCase{0666, 077, true},
                                           ModeCase{0640, 027, true}, ModeCase{0604, 022, true}),
                         [](const auto& case_info) {
                           char name[32];
                           std::snprintf(name, sizeof name, "mode_%04o_umask_%03o", case_info.param.mode,
                                         case_info.param.umask);
                           return std::string(name);
                         });

// Runs `work` in a child process with the ids of the unprivileged user "nobody";
// gives its result, or nothing when the ids cannot be changed.
constexpr uid_t kNobody = 65534;

std::optional<bool> as_nobody(const std::function<bool()>& work) {
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
    ::_exit(work() ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 2) {
    return std::nullopt;
  }
  return WEXITSTATUS(status) == 0;
}

// The permission check follows the process's own ids, not only the directory: in a
// directory that anyone may write, another user's 0644 file is not this user's to
// replace, though a rename over it would succeed.
TEST(StateFileOwner, AnotherUsersFileIsReplacedOnlyWhenItsBitsAllowIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give files to another user";
  for (const mode_t mode : {mode_t{0644}, mode_t{0666}}) {
    Scratch scratch;
    scratch.make_directory("state");
    fs::permissions(scratch.at("state"), fs::perms::all);
    scratch.write("state/popouts.json", "{\"old\":1}", fs::perms(mode));
    ASSERT_EQ(::chown(scratch.at("state/popouts.json").c_str(), 0, 0), 0);

    const auto replaced = as_nobody([&] { return replace_file_atomically(scratch.at("state/popouts.json"), "{}"); });
    ASSERT_TRUE(replaced.has_value()) << "could not run as nobody";
    EXPECT_EQ(*replaced, mode == 0666) << std::oct << mode;
    EXPECT_EQ(scratch.read("state/popouts.json"), mode == 0666 ? "{}" : "{\"old\":1}");
    EXPECT_EQ(permission_bits(scratch.status("state/popouts.json")), mode);
    EXPECT_EQ(scratch.entries("state"), std::vector<std::string>{"popouts.json"});
  }
}

TEST(StateFileOwner, RootKeepsTheOwnerAndGroupOfTheReplacedFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give files to another user";
  Scratch scratch;
  scratch.write("state/popouts.json", "{\"old\":1}", fs::perms(0600));
  ASSERT_EQ(::chown(scratch.at("state/popouts.json").c_str(), kNobody, kNobody), 0);

  ASSERT_TRUE(replace_file_atomically(scratch.at("state/popouts.json"), "{}"));

  const struct stat status = scratch.status("state/popouts.json");
  EXPECT_EQ(status.st_uid, kNobody);
  EXPECT_EQ(status.st_gid, kNobody);
  EXPECT_EQ(permission_bits(status), 0600);
  // Still the user's own file: they can read what was saved.
  const auto readable = as_nobody([&] { return read_whole_file(scratch.at("state/popouts.json"), 100) == "{}"; });
  EXPECT_EQ(readable, std::optional<bool>(true));
}

// ---- temporary file names ----

struct NameCase {
  std::string file;
  pid_t pid;
  std::uint64_t bits;
};

TEST(TemporaryFileName, EveryNameReadsBackToItsWriter) {
  for (const auto& test : {NameCase{"popouts.json", 1, 0}, NameCase{"popouts.json", 4194304, ~std::uint64_t{0}},
                           NameCase{"prefs.json", 999999999, 0x0123456789abcdefu},
                           NameCase{"a.b.c", 42, 17}}) {
    const std::string name = temporary_file_name(test.file, test.pid, test.bits);
    SCOPED_TRACE(name);
    EXPECT_TRUE(name.starts_with("." + test.file + "."));
    EXPECT_TRUE(name.ends_with(".tmp"));
    EXPECT_EQ(temporary_file_writer(test.file, name), test.pid);
    EXPECT_FALSE(temporary_file_writer(test.file + "x", name).has_value());
  }
  // Different bits, different names.
  EXPECT_NE(temporary_file_name("popouts.json", 7, 1), temporary_file_name("popouts.json", 7, 2));
}

TEST(TemporaryFileName, OtherNamesAreNotTakenForTemporaryFiles) {
  const struct {
    const char* candidate;
    std::optional<pid_t> writer;
  } cases[] = {
      {".popouts.json.123.00000000000000ff.tmp", 123},
      {".popouts.json.123.17.tmp", 123},                    // an earlier version's decimal form
      {".popouts.json.123.18446744073709551615.tmp", 123},  // its longest
      {"popouts.json", std::nullopt},
      {"popouts.json.123.ff.tmp", std::nullopt},
      {".popouts.json.123.ff.tmp.bak", std::nullopt},
      {".popouts.jsonx.123.ff.tmp", std::nullopt},
      {".prefs.json.123.ff.tmp", std::nullopt},
      {".popouts.json.x123.ff.tmp", std::nullopt},
      {".popouts.json..ff.tmp", std::nullopt},
      {".popouts.json.123.tmp", std::nullopt},
      {".popouts.json.123..tmp", std::nullopt},
      {".popouts.json.123.FF.tmp", std::nullopt},
      {".popouts.json.123.my-backup.tmp", std::nullopt},
      {".popouts.json.1234567890.ff.tmp", std::nullopt},
      {".popouts.json.123.184467440737095516150.tmp", std::nullopt},
      {".popouts.json.tmp", std::nullopt},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(temporary_file_writer("popouts.json", test.candidate), test.writer) << test.candidate;
  }
}

// Threads of one process that save at the same moment share the process id, so the
// random part alone keeps their temporary files apart.
TEST(TemporaryFileName, SavesAtTheSameMomentEachGetTheirOwnTemporaryFile) {
  Scratch scratch;
  scratch.make_directory("state");
  constexpr int kThreads = 4;
  constexpr int kSaves = 50;
  std::atomic<int> failures{0};
  {
    std::vector<std::jthread> writers;
    for (int t = 0; t < kThreads; ++t) {
      writers.emplace_back([&, t] {
        const std::string document = "{\"writer\":" + std::to_string(t) + "}";
        for (int i = 0; i < kSaves; ++i) {
          if (!replace_file_atomically(scratch.at("state/popouts.json"), document)) ++failures;
        }
      });
    }
  }
  EXPECT_EQ(failures.load(), 0);
  const auto content = scratch.read("state/popouts.json");
  ASSERT_TRUE(content.has_value());
  EXPECT_TRUE(content->starts_with("{\"writer\":")) << *content;
  EXPECT_EQ(scratch.entries("state"), std::vector<std::string>{"popouts.json"});
}

// What a killed writer leaves in the linked file's directory is cleared by the next
// save there; a running writer's file and the user's other files stay.
TEST(TemporaryFileName, ASaveClearsWhatGoneWritersLeftBesideTheTarget) {
  Scratch scratch;
  scratch.make_directory("state");
  scratch.write("dotfiles/popouts.json", "{}");
  scratch.link("state/popouts.json", "../dotfiles/popouts.json");

  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string abandoned = temporary_file_name("popouts.json", gone, 0xfeed);
  const std::string running = temporary_file_name("popouts.json", ::getppid(), 0xbeef);
  const std::string users_own = ".popouts.json." + std::to_string(gone) + ".notes.tmp";
  for (const auto& name : {abandoned, running, users_own}) scratch.write("dotfiles/" + name, "partial");

  ASSERT_TRUE(replace_file_atomically(scratch.at("state/popouts.json"), "{\"a\":1}"));

  std::vector<std::string> expected{running, users_own, "popouts.json"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(scratch.entries("dotfiles"), expected);
  EXPECT_EQ(scratch.read("dotfiles/popouts.json"), "{\"a\":1}");
}

}  // namespace
}  // namespace corvan::prefs
