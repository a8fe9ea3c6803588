/*
 * Checks where state files live, what counts as a saved document, and how a save replaces a file.
 * The path tests set the environment and only compute a path. The reading tests put raw bytes into
 * a temporary home and expect either a JSON object or nothing, with the file left as it was. The
 * writing tests look at the directory as well as the file, because a save that fails must leave
 * the old content and no temporary file behind.
 */
#include "prefs/state_files.h"

#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "prefs/file_io.h"
#include "prefs/temp_home.h"

namespace corvan::prefs {
namespace {

using corvan::testing::EnvironmentVariable;
using corvan::testing::TempHome;

constexpr std::string_view kBundle = "example.corvan.app.desktop";

// Looks up the home directory by user id, apart from the HOME variable, so the expected path does
// not rest on the setting under test. Both a missing entry and a missing directory give an empty
// string.
std::string user_database_home() {
  struct passwd* entry = ::getpwuid(::getuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

// ---- where the state directory is ----

struct PathCase {
  const char* name;
  std::optional<std::string> home;  // nullopt: unset
  std::optional<std::string> xdg;   // nullopt: unset
  std::string expected;             // "<db>" stands for the user database's home
};

class StatePathTest : public ::testing::TestWithParam<PathCase> {};

// Both variables are set or unset for each row, so the environment that the tests were started in
// cannot change the result. An absolute XDG_CONFIG_HOME comes first, then HOME with .config, then
// the user database's home with .config.
TEST_P(StatePathTest, FollowsHomeAndConfigHome) {
  const PathCase& c = GetParam();
  EnvironmentVariable home("HOME");
  EnvironmentVariable xdg("XDG_CONFIG_HOME");
  c.home ? home.set(*c.home) : home.unset();
  c.xdg ? xdg.set(*c.xdg) : xdg.unset();

  std::string expected = c.expected;
  // Fills in the home directory at run time, since it differs between machines. The 4 is the
  // length of the marker "<db>".
  if (expected.starts_with("<db>")) expected.replace(0, 4, user_database_home());
  auto path = state_file_path(kBundle, "popouts.json");
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(path->string(), expected);
}

// A relative or empty XDG_CONFIG_HOME is treated as if it were unset. An empty HOME is treated
// like a missing one, which keeps the path from starting at the root directory.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatePathTest,
    ::testing::Values(
        PathCase{"home", "/h/u", std::nullopt, "/h/u/.config/example.corvan.app.desktop/popouts.json"},
        PathCase{"config_home", "/h/u", "/x/conf", "/x/conf/example.corvan.app.desktop/popouts.json"},
        PathCase{"relative_config_home_ignored", "/h/u", "conf",
                 "/h/u/.config/example.corvan.app.desktop/popouts.json"},
        PathCase{"empty_config_home_ignored", "/h/u", "",
                 "/h/u/.config/example.corvan.app.desktop/popouts.json"},
        PathCase{"empty_home_uses_user_database", "", std::nullopt,
                 "<db>/.config/example.corvan.app.desktop/popouts.json"},
        PathCase{"unset_home_uses_user_database", std::nullopt, std::nullopt,
                 "<db>/.config/example.corvan.app.desktop/popouts.json"},
        PathCase{"config_home_needs_no_home", std::nullopt, "/x/conf",
                 "/x/conf/example.corvan.app.desktop/popouts.json"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// ---- reading ----

struct LoadCase {
  const char* name;
  std::string content;
  bool is_object;
};

// Builds an object around the given number of nested arrays, so the whole text is one level deeper
// than the argument: nested(127) has 128 levels and is the deepest that is accepted, nested(128)
// has 129 and is refused.
std::string nested(std::size_t depth) {
  return "{\"a\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

class LoadStateTest : public ::testing::TestWithParam<LoadCase> {};

// Damaged text and valid JSON that is not an object end the same way, as nothing saved. The caller
// gets no reason, and the file stays as it is for a later save to replace.
TEST_P(LoadStateTest, OnlyAStrictObjectCountsAsSaved) {
  TempHome home;
  home.write("prefs.json", GetParam().content);
  auto loaded = load_state_object(kBundle, "prefs.json");
  EXPECT_EQ(loaded.has_value(), GetParam().is_object);
  if (loaded) {
    EXPECT_TRUE(loaded->is_object());
  }
  // Reading never touches the file.
  EXPECT_EQ(home.read("prefs.json"), GetParam().content);
}

// The two texts with NUL bytes give their length, because a string made from a plain literal would
// end at the first NUL. The 3 in nul_after_object takes in the NUL behind the braces, and that
// byte alone makes the text invalid. The row ten_megabytes is well-formed JSON and is refused for
// its size.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadStateTest,
    ::testing::Values(
        LoadCase{"object", R"({"appIcon":"dark"})", true},
        LoadCase{"empty_object", "{}", true},
        LoadCase{"white_space_around", " \n\t{\"a\":1}\r\n ", true},
        LoadCase{"unknown_members", R"({"x":[1,{"y":null}],"appIcon":"dark"})", true},
        LoadCase{"empty_text", "", false},
        LoadCase{"only_space", "  \n", false},
        LoadCase{"array", "[]", false},
        LoadCase{"string", "\"dark\"", false},
        LoadCase{"number", "12", false},
        LoadCase{"null", "null", false},
        LoadCase{"true", "true", false},
        LoadCase{"trailing_characters", "{}x", false},
        LoadCase{"two_objects", "{}{}", false},
        LoadCase{"truncated", R"({"a":{"path":"/termi)", false},
        LoadCase{"invalid_utf8", "{\"a\":\"\xff\xfe\"}", false},
        LoadCase{"binary", std::string("\x00\x01\x02{}\x7f\x80", 8), false},
        LoadCase{"nul_after_object", std::string("{}\0", 3), false},
        LoadCase{"byte_order_mark", "\xEF\xBB\xBF{}", false},
        LoadCase{"comment", "{} // saved", false},
        LoadCase{"nan", R"({"w":NaN})", false},
        LoadCase{"overflowing_number", R"({"w":1e999})", false},
        LoadCase{"nested_128", nested(127), true},
        LoadCase{"nested_129", nested(128), false},
        LoadCase{"nested_10000", nested(10000), false},
        LoadCase{"ten_megabytes", "{\"a\":\"" + std::string(10'000'000, 'x') + "\"}", false}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(LoadState, NoFileAndNoDirectoryCountAsNothingSaved) {
  TempHome home;
  EXPECT_FALSE(load_state_object(kBundle, "prefs.json").has_value());
  EXPECT_FALSE(std::filesystem::exists(home.state_dir())) << "reading must not create the directory";
}

// A name can exist without being a regular file. Both kinds tried here must give nothing, without
// an error that reaches the caller.
TEST(LoadState, SomethingOtherThanAFileCountsAsNothingSaved) {
  TempHome home;
  std::filesystem::create_directories(home.file("prefs.json"));  // a directory
  EXPECT_FALSE(load_state_object(kBundle, "prefs.json").has_value());

  // A FIFO would block a plain open for ever.
  ASSERT_EQ(::mkfifo(home.file("popouts.json").c_str(), 0600), 0);
  // With no writer at the other end, a reader that waited would hang the test here rather than
  // fail it.
  EXPECT_FALSE(load_state_object(kBundle, "popouts.json").has_value());
}

TEST(ReadWholeFile, RefusesFilesOverTheBound) {
  TempHome home;
  home.write("f", std::string(100, 'a'));
  // The bound itself is still allowed: 100 bytes pass with a bound of 100. With 99 the result is
  // nothing at all, not the first 99 bytes.
  EXPECT_EQ(read_whole_file(home.file("f"), 100), std::string(100, 'a'));
  EXPECT_FALSE(read_whole_file(home.file("f"), 99).has_value());
}

// ---- writing ----

TEST(SaveState, CreatesTheDirectoryChainAndWritesCompactSortedJson) {
  TempHome home;
  // The members are given out of order, and the string holds a quote, a backslash, a newline and a
  // control character, so sorting and escaping are both tested. Sorting goes by byte value, which
  // puts "A" before "a".
  auto object = json::parse_strict(R"({"b":{"y":2,"x":"q\"\\\n\u0001"},"a":[true,null],"A":0.5})");
  ASSERT_TRUE(object.has_value());
  save_state_object(kBundle, "popouts.json", *object);
  EXPECT_EQ(home.read("popouts.json"), R"({"A":0.5,"a":[true,null],"b":{"x":"q\"\\\n\u0001","y":2}})");
  EXPECT_EQ(home.state_dir_entries(), std::vector<std::string>{"popouts.json"});
}

// The old bytes are not valid UTF-8 and far longer than the new text, so a write over the start of
// the file would leave a tail of them behind.
TEST(SaveState, ReplacesDamagedContentWhole) {
  TempHome home;
  home.write("prefs.json", std::string(5000, '\xff'));
  json::Json object = json::Json::object();
  object["appIcon"] = "dark";
  save_state_object(kBundle, "prefs.json", object);
  EXPECT_EQ(home.read("prefs.json"), R"({"appIcon":"dark"})");
  EXPECT_EQ(home.state_dir_entries(), std::vector<std::string>{"prefs.json"});
}

TEST(SaveState, FilesAndDirectoriesFollowTheUmask) {
  for (mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}}) {
    TempHome home;
    // The umask belongs to the whole process, so it is changed only around the save and put back
    // before any check can end the test early.
    const mode_t old_mask = ::umask(mask);
    save_state_object(kBundle, "prefs.json", json::Json::object());
    ::umask(old_mask);
    struct stat file_status {};
    struct stat dir_status {};
    ASSERT_EQ(::stat(home.file("prefs.json").c_str(), &file_status), 0);
    ASSERT_EQ(::stat(home.state_dir().c_str(), &dir_status), 0);
    // With umask 022 the file must get 0644 and the directory 0755; with 077 they get 0600 and
    // 0700. A temporary file created with a fixed private mode would fail this for 022 and 0.
    EXPECT_EQ(file_status.st_mode & 0777, 0666 & ~mask) << "umask " << mask;
    EXPECT_EQ(dir_status.st_mode & 0777, 0777 & ~mask) << "umask " << mask;
  }
}

// A save reports no failure to its caller, so the test can only look at the effects: the call
// returns, nothing can be loaded, and the file that stands in the way keeps its content.
TEST(SaveState, AFailedWriteIsDroppedSilently) {
  TempHome home;
  // A file where the state directory should be: nothing can be created inside it.
  std::filesystem::create_directories(home.home() / ".config");
  { std::ofstream(home.state_dir()) << "not a directory"; }
  save_state_object(kBundle, "prefs.json", json::Json::object());
  EXPECT_FALSE(load_state_object(kBundle, "prefs.json").has_value());
  std::ifstream in(home.state_dir());
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "not a directory");
}

// A disk that fills up half-way through a write: RLIMIT_FSIZE makes write() fail
// with EFBIG beyond the limit (SIGXFSZ is ignored for the test).
class FullDisk {
 public:
  // Takes the limit in bytes. It holds for the whole process and for any file it writes, so an
  // object of this class should live only as long as the one save under test.
  explicit FullDisk(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_limit_);
    // The default action of SIGXFSZ ends the process. Ignoring it first lets write() return an
    // error that the code under test can handle.
    saved_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = saved_limit_;
    // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the soft
    // one again without special rights.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FullDisk() {
    ::setrlimit(RLIMIT_FSIZE, &saved_limit_);
    ::signal(SIGXFSZ, saved_handler_);
  }
  // A copy would put the limit and the signal handler back a second time, perhaps while another
  // object still needs them changed.
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

 private:
  struct rlimit saved_limit_ {};
  sighandler_t saved_handler_ = SIG_DFL;
};

TEST(SaveState, AFullDiskLeavesTheOldFileWholeAndNoTemporaryFile) {
  TempHome home;
  const std::string old = R"({"a":{"h":380.0,"path":"/terminal/popout","title":"T","w":520.0}})";
  home.write("popouts.json", old);
  json::Json big = json::Json::object();
  // About 100000 bytes against a limit of 4096, so the save runs into the limit after part of the
  // data may already be written.
  big["a"] = std::string(100000, 'x');
  {
    // The inner block ends the limit before the file is checked, so that whatever runs later in
    // this process can write normally again.
    FullDisk disk(4096);
    save_state_object(kBundle, "popouts.json", big);
  }
  EXPECT_EQ(home.read("popouts.json"), old);
  EXPECT_EQ(home.state_dir_entries(), std::vector<std::string>{"popouts.json"});
}

// Unlike a save of a state object, this lower function returns whether it worked. Empty content is
// a valid replacement and not a failure. A missing parent directory is one: it is not created
// here, and the failed attempt leaves no entry behind.
TEST(ReplaceFileAtomically, ReportsFailureAndSuccess) {
  TempHome home;
  std::filesystem::create_directories(home.state_dir());
  EXPECT_TRUE(replace_file_atomically(home.file("x"), "one"));
  EXPECT_TRUE(replace_file_atomically(home.file("x"), ""));
  EXPECT_EQ(home.read("x"), "");
  EXPECT_FALSE(replace_file_atomically(home.state_dir() / "missing" / "x", "one"));
  EXPECT_EQ(home.state_dir_entries(), std::vector<std::string>{"x"});
}

}  // namespace
}  // namespace corvan::prefs
