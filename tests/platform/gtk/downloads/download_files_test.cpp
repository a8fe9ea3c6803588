// The files of a download in a real folder: the temporary file, each way of giving
// it its final name without replacing anything, names that are taken (by files,
// folders and links), downloads that take names at the same moment, and a folder
// that takes no new file.

#include "platform/gtk/downloads/download_files.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <latch>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host_rules/download_naming.h"

namespace corvan::gtk {
namespace {

namespace fs = std::filesystem;

// The user id that Linux systems customarily give to nobody; the same number serves as the group
// id in as_nobody.
constexpr uid_t kNobody = 65534;

// A fresh download folder for one test, gone when the test ends. Open to every
// user, so that a child process running as another user can reach it.
class Scratch {
 public:
  Scratch() {
    // mkdtemp writes the chosen letters over the XXXXXX in place, so the pattern must be a
    // writable string, and it is read back as the folder's path.
    std::string pattern = (fs::temp_directory_path() / "corvan-downloads-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    // mkdtemp makes the folder with mode 0700, which would shut out the child process of
    // as_nobody.
    fs::permissions(root_, fs::perms::all);
  }
  // A test may have left the folder read-only, and then its entries could not be deleted, so the
  // permissions are restored first. The error_code forms keep the destructor from throwing.
  ~Scratch() {
    std::error_code ignored;
    fs::permissions(root_, fs::perms::all, ignored);
    fs::remove_all(root_, ignored);
  }
  // A copy would delete the folder while the other object still uses it.
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  std::string folder() const { return root_.string(); }
  std::string at(const std::string& name) const { return (root_ / name).string(); }

  // The stream closes when the method returns, so the bytes are in the file by the time the test
  // goes on. An existing file is emptied first.
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(at(name), std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  // Gives nullopt for a file that cannot be opened, which keeps a missing file apart from an empty
  // one.
  std::optional<std::string> read(const std::string& name) const {
    std::ifstream in(at(name), std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Every name in the folder, hidden ones included, sorted.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    // The iterator lists a link by its own name without following it, so dangling links are
    // counted too. The order of a directory listing is not fixed, hence the sort.
    for (const auto& entry : fs::directory_iterator(root_))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fs::path root_;
};

// Runs `work` in a child process as the user nobody (root ignores permission bits);
// nothing when that cannot be done.
std::optional<bool> as_nobody(const std::function<bool()>& work) {
  // The child works on a copy of this process's memory, so whatever `work` changes there is lost.
  // Its answer comes back through the exit status alone: 0 for true, 1 for false, 2 when the
  // change of user failed.
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    // The user id goes last: once the process is no longer root, it may not change its groups.
    // _exit ends the child without running the test program's exit handlers or flushing its copied
    // output buffers.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
      ::_exit(2);
    ::_exit(work() ? 0 : 1);
  }
  int status = 0;
  // A child that died from a signal gives nullopt too, so a crash is not read as the answer false.
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 2) {
    return std::nullopt;
  }
  return WEXITSTATUS(status) == 0;
}

std::string name_of(const std::string& path) { return fs::path(path).filename(); }

TEST(TemporaryDownloadFile, IsANewEmptyHiddenFileOfItsOwn) {
  Scratch scratch;
  const auto first = create_temporary_download_file(scratch.folder(), "trades.csv");
  const auto second = create_temporary_download_file(scratch.folder(), "trades.csv");
  ASSERT_TRUE(first && second);
  // Both downloads ask for the same name, so the part between ".trades.csv." and ".part" has to
  // tell them apart.
  EXPECT_NE(*first, *second);
  for (const std::string& path : {*first, *second}) {
    EXPECT_EQ(fs::path(path).parent_path(), fs::path(scratch.folder()));
    EXPECT_TRUE(name_of(path).starts_with(".trades.csv.")) << path;
    EXPECT_TRUE(name_of(path).ends_with(".part")) << path;
    EXPECT_EQ(fs::file_size(path), 0u);
  }
  EXPECT_EQ(scratch.entries().size(), 2u);
}

TEST(TemporaryDownloadFile, NeedsAFolder) {
  Scratch scratch;
  scratch.write("not-a-folder", "x");
  EXPECT_EQ(create_temporary_download_file(scratch.at("missing"), "trades.csv"), std::nullopt);
  EXPECT_EQ(create_temporary_download_file(scratch.at("not-a-folder"), "trades.csv"), std::nullopt);
  // The failed attempts must not have made the missing folder or left a file behind.
  EXPECT_EQ(scratch.entries(), std::vector<std::string>{"not-a-folder"});
}

// One way of moving a finished file to its final name, with a label for the failure messages. The
// tests run each way through the same checks, so the ways must agree in outcome whatever system
// calls they use.
struct Way {
  const char* name;
  Placer place;
};

const Way kWays[] = {
    {"without replacing", &place_without_replacing},
    {"by link", &place_by_link},
    {"by reservation", &place_by_reservation},
};

TEST(PlaceDownload, AFreeNameIsTakenInOneStep) {
  for (const Way& way : kWays) {
    Scratch scratch;
    scratch.write(".download.part", "complete");
    EXPECT_EQ(way.place(scratch.at(".download.part"), scratch.at("trades.csv")).outcome, Placement::placed)
        << way.name;
    EXPECT_EQ(scratch.read("trades.csv"), "complete") << way.name;
    // The temporary name must be gone as well. Making a link, for one, leaves the file under both
    // names until the old one is removed.
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{"trades.csv"}) << way.name;
  }
}

// Whatever holds the name, it stays as it was, and so does the download.
TEST(PlaceDownload, ATakenNameIsNeverReplaced) {
  // The kinds of thing that can hold a name. A dangling link matters because a check that follows
  // links finds nothing there, though the name is taken. Failure messages print the position in
  // this list, from 0 for file to 4 for link_to_file.
  enum class Holder { file, empty_file, folder, dangling_link, link_to_file };
  for (const Way& way : kWays) {
    for (const Holder holder : {Holder::file, Holder::empty_file, Holder::folder,
                                Holder::dangling_link, Holder::link_to_file}) {
      Scratch scratch;
      scratch.write(".download.part", "second export");
      switch (holder) {
        case Holder::file:
          scratch.write("trades.csv", "first export");
          break;
        case Holder::empty_file:
          scratch.write("trades.csv", "");
          break;
        case Holder::folder:
          fs::create_directory(scratch.at("trades.csv"));
          break;
        case Holder::dangling_link:
          fs::create_symlink(scratch.at("elsewhere"), scratch.at("trades.csv"));
          break;
        case Holder::link_to_file:
          scratch.write("target", "first export");
          fs::create_symlink(scratch.at("target"), scratch.at("trades.csv"));
          break;
      }
      // Taken after the holder is in place, so the later comparison finds an added, removed or
      // renamed entry whatever the holder is.
      const auto before = scratch.entries();
      const auto trace =
          std::string(way.name) + ", holder " + std::to_string(static_cast<int>(holder));

      EXPECT_EQ(way.place(scratch.at(".download.part"), scratch.at("trades.csv")).outcome, Placement::taken)
          << trace;
      EXPECT_EQ(scratch.entries(), before) << trace;
      EXPECT_EQ(scratch.read(".download.part"), "second export") << trace;
      if (holder == Holder::file || holder == Holder::link_to_file) {
        EXPECT_EQ(scratch.read("trades.csv"), "first export") << trace;
      }
      // An empty file is still somebody's file: a zero size must not be read as a name that is
      // free to use.
      if (holder == Holder::empty_file) {
        EXPECT_EQ(scratch.read("trades.csv"), "") << trace;
      }
      // Reading trades.csv above went through the link; this reads the target under its own name,
      // which would show a write that followed the link.
      if (holder == Holder::link_to_file) {
        EXPECT_EQ(scratch.read("target"), "first export") << trace;
      }
    }
  }
}

// Files already in the folder, the name wanted, and the name the download should get. With
// trades.csv and trades (2).csv present, trades.csv becomes trades (1).csv: the first gap is used,
// not the number after the highest.
struct TakenCase {
  std::vector<std::string> existing;
  std::string clean_name;
  std::string expected;
};

TEST(GiveDownloadItsName, TakesTheFirstFreeNumberedName) {
  const TakenCase cases[] = {
      {{}, "trades.csv", "trades.csv"},
      {{"trades.csv"}, "trades.csv", "trades (1).csv"},
      {{"trades.csv", "trades (1).csv"}, "trades.csv", "trades (2).csv"},
      {{"trades (1).csv"}, "trades.csv", "trades.csv"},
      {{"trades.csv", "trades (2).csv"}, "trades.csv", "trades (1).csv"},
      {{"archive.tar.gz"}, "archive.tar.gz", "archive (1).tar.gz"},
      {{"README"}, "README", "README (1)"},
      // Another name's numbered form is no clash.
      {{"trades (1).csv"}, "trades (1).csv", "trades (1) (1).csv"},
  };
  for (const TakenCase& c : cases) {
    Scratch scratch;
    // Each old file holds its own name, so an overwritten or swapped file shows in its contents.
    for (const std::string& name : c.existing) scratch.write(name, "old " + name);
    const auto temporary = create_temporary_download_file(scratch.folder(), c.clean_name);
    ASSERT_TRUE(temporary);
    // The unnamed stream is closed at the end of this statement, so the bytes are in the file
    // before it is given its name.
    std::ofstream(*temporary) << "new";

    const KeptDownload kept = give_download_its_name(*temporary, scratch.folder(), c.clean_name);
    EXPECT_EQ(kept.name, c.expected) << c.clean_name;
    // Getting a numbered name is an ordinary result and not reported as trouble.
    EXPECT_EQ(kept.trouble, KeptDownload::none) << c.clean_name;
    EXPECT_EQ(scratch.read(c.expected), "new");
    EXPECT_FALSE(fs::exists(*temporary));
    for (const std::string& name : c.existing) EXPECT_EQ(scratch.read(name), "old " + name);
    // One more than before: the new file has come, and the temporary one is no longer there beside
    // it.
    EXPECT_EQ(scratch.entries().size(), c.existing.size() + 1);
  }
}

TEST(GiveDownloadItsName, WhenEveryNumberIsTakenItTakesATaggedName) {
  Scratch scratch;
  scratch.write("r.csv", "old");
  // Hard links fill the 9999 numbered names without writing that many files; they share the
  // contents of r.csv, so "old" can be read from any of them.
  for (unsigned number = 1; number <= kMaxDownloadNumber; ++number) {
    fs::create_hard_link(scratch.at("r.csv"), scratch.at("r (" + std::to_string(number) + ").csv"));
  }
  scratch.write(".r.csv.0000002a.part", "new");

  const KeptDownload kept = give_download_its_name(scratch.at(".r.csv.0000002a.part"), scratch.folder(), "r.csv");
  EXPECT_EQ(kept.trouble, KeptDownload::every_name_taken);
  // The tagged name is "r (" with 3 characters, 8 for the tag and ").csv" with 5, which makes 16.
  // A numbered name such as r (9999).csv has only 12.
  EXPECT_TRUE(kept.name.starts_with("r (") && kept.name.ends_with(").csv") && kept.name.size() == 16) << kept.name;
  EXPECT_EQ(scratch.read(kept.name), "new");
  EXPECT_EQ(scratch.read("r (9999).csv"), "old");
  // That is r.csv, the 9999 numbered names and the tagged one; the temporary name is gone.
  EXPECT_EQ(scratch.entries().size(), 10001u);
}

Placement every_name_taken(const std::string&, const std::string&) { return {Placement::taken}; }
Placement folder_full(const std::string&, const std::string&) { return {Placement::failed, ENOSPC}; }
Placement quota_used_up(const std::string&, const std::string&) { return {Placement::failed, EDQUOT}; }
Placement read_only(const std::string&, const std::string&) { return {Placement::failed, EROFS}; }
// The numbered names are taken, and the disk is full by the time of the tagged one
// ("statement (<8 hex digits>).csv").
Placement full_after_the_numbers(const std::string&, const std::string& to) {
  // " (01234567).csv" has 15 characters. A tagged name has " (" exactly that far from its end,
  // while "statement (9999).csv" has "me" there, so the two kinds are told apart without reading
  // the digits.
  constexpr std::size_t kTagged = std::string_view(" (01234567).csv").size();
  const bool tagged = to.size() > kTagged && to.compare(to.size() - kTagged, 2, " (") == 0;
  return tagged ? Placement{Placement::failed, ENOSPC} : Placement{Placement::taken};
}

// A complete download that cannot take a name is never removed: it stays where it is,
// complete, and says why.
TEST(GiveDownloadItsName, ACompleteDownloadStaysWhenTheFolderTakesNoName) {
  // The last case differs from the one before it in the final attempt alone: the error met at the
  // tagged name is what gets reported, not the 9999 taken names before it.
  const struct {
    const char* name;
    Placer place;
    KeptDownload::Trouble trouble;
    int error;
  } cases[] = {
      {"no space", &folder_full, KeptDownload::folder_refused, ENOSPC},
      {"disk quota", &quota_used_up, KeptDownload::folder_refused, EDQUOT},
      {"read-only folder", &read_only, KeptDownload::folder_refused, EROFS},
      {"every name taken, the tagged ones too", &every_name_taken, KeptDownload::every_name_taken, 0},
      {"every number taken, then no space", &full_after_the_numbers, KeptDownload::folder_refused, ENOSPC},
  };
  for (const auto& c : cases) {
    Scratch scratch;
    const auto temporary = create_temporary_download_file(scratch.folder(), "statement.csv");
    ASSERT_TRUE(temporary);
    std::ofstream(*temporary) << "complete statement";

    const KeptDownload kept = give_download_its_name(*temporary, scratch.folder(), "statement.csv", c.place);
    EXPECT_EQ(kept.trouble, c.trouble) << c.name;
    EXPECT_EQ(kept.error, c.error) << c.name;
    // With no new name taken, the reported name is the temporary file's own, without its folder.
    EXPECT_EQ(kept.name, name_of(*temporary)) << c.name;
    EXPECT_EQ(scratch.read(kept.name), "complete statement") << c.name;
    // Nothing else may be left in the folder, such as a half-made file under the final name.
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{kept.name}) << c.name;
  }
}

// Downloads of one name that complete at the same moment, in this copy of the
// program or in several: each gets a name of its own and keeps its bytes, and the
// file that was there first is untouched.
TEST(GiveDownloadItsName, DownloadsOfOneNameAtOnceGetNamesOfTheirOwn) {
  // Eight downloads at once, repeated ten times for each way, because a clash depends on timing
  // and a single round could miss it.
  constexpr int kDownloads = 8;
  constexpr int kRounds = 10;
  for (const Way& way : kWays) {
    for (int round = 0; round < kRounds; ++round) {
      Scratch scratch;
      scratch.write("trades.csv", "first export");
      std::vector<std::string> temporaries;
      for (int i = 0; i < kDownloads; ++i) {
        const auto temporary = create_temporary_download_file(scratch.folder(), "trades.csv");
        ASSERT_TRUE(temporary);
        std::ofstream(*temporary) << "export " << i;
        temporaries.push_back(*temporary);
      }

      std::vector<KeptDownload> kept(kDownloads);
      // Each thread counts itself in and waits until the eighth has arrived, so they go for the
      // same names at nearly the same moment.
      std::latch start(kDownloads);
      std::vector<std::thread> threads;
      for (int i = 0; i < kDownloads; ++i) {
        // i is captured by value because the loop goes on changing it. The rest is captured by
        // reference, which holds because the threads are joined before those objects go out of
        // scope. Each thread writes its own element of kept, so no lock is needed.
        threads.emplace_back([&, i] {
          start.arrive_and_wait();
          kept[static_cast<std::size_t>(i)] = give_download_its_name(
              temporaries[static_cast<std::size_t>(i)], scratch.folder(), "trades.csv", way.place);
        });
      }
      for (std::thread& thread : threads) thread.join();

      // The old trades.csv and trades (1).csv to trades (8).csv, nine names without a gap.
      // Comparing the whole folder also shows that no temporary file is left.
      std::set<std::string> expected{"trades.csv"};
      for (int i = 1; i <= kDownloads; ++i)
        expected.insert("trades (" + std::to_string(i) + ").csv");
      const auto entries = scratch.entries();
      EXPECT_EQ(std::set<std::string>(entries.begin(), entries.end()), expected) << way.name;
      EXPECT_EQ(scratch.read("trades.csv"), "first export") << way.name;
      for (int i = 0; i < kDownloads; ++i) {
        const KeptDownload& each = kept[static_cast<std::size_t>(i)];
        ASSERT_EQ(each.trouble, KeptDownload::none) << way.name;
        // The contents tie each reported name to the download that was told of it: two downloads
        // given each other's names would pass the check of the names alone.
        EXPECT_EQ(scratch.read(each.name), "export " + std::to_string(i)) << way.name << ": " << each.name;
      }
    }
  }
}

TEST(GiveDownloadItsName, AFolderThatTakesNoNewFileChangesNothing) {
  Scratch scratch;
  scratch.write("trades.csv", "first export");
  scratch.write(".trades.csv.00000001.part", "second export");
  // Mode 0555 allows listing and entering the folder but not adding, renaming or removing names in
  // it. Scratch opens it again before deleting it.
  fs::permissions(scratch.folder(), fs::perms(0555));
  const auto before = scratch.entries();

  // The checks are joined into one bool because a child process can hand back no more than that.
  // Both the making of a temporary file and the giving of a name are tried.
  const auto refused = [&] {
    const KeptDownload kept =
        give_download_its_name(scratch.at(".trades.csv.00000001.part"), scratch.folder(), "trades.csv");
    return !create_temporary_download_file(scratch.folder(), "trades.csv") &&
           kept.trouble == KeptDownload::folder_refused && kept.error == EACCES &&
           kept.name == ".trades.csv.00000001.part";
  };
  // Root writes through permission bits: the check runs as another user.
  const std::optional<bool> result = ::geteuid() == 0 ? as_nobody(refused) : refused();
  // No value means that the check did not run to its end, which is a different failure from a
  // check that ran and gave false.
  ASSERT_TRUE(result.has_value()) << "could not run as nobody";
  EXPECT_TRUE(*result);
  // Read by the parent: the files on disk are shared with the child, so any change it made would
  // show here.
  EXPECT_EQ(scratch.entries(), before);
  EXPECT_EQ(scratch.read("trades.csv"), "first export");
  EXPECT_EQ(scratch.read(".trades.csv.00000001.part"), "second export");
}

TEST(TemporaryDownloadFiles, TheSweepRemovesOnlyWhatEarlierCopiesLeftPartial) {
  Scratch scratch;
  // A copy killed while it downloaded: its empty temporary file, and the engine's
  // partial file beside it.
  scratch.write(".trades.csv.0000002a.part", "");
  // The partial file has bytes in it and is still removed. Size decides only for names that end in
  // .part, where an empty file means that the download never completed.
  scratch.write(".trades.csv.0000002a.part.wkdownload", "id,qty\n1,");
  // One killed before the engine began, and one whose temporary file has gone.
  scratch.write(".a.pdf.deadbeef.part", "");
  // Each of the two files has to be recognised by itself, as its partner may be missing.
  scratch.write(".b.pdf.00c0ffee.part.wkdownload", "%PDF-1.7 half");
  // A complete download that did not take its name: it stays.
  scratch.write(".statement.pdf.0badf00d.part", "%PDF-1.7 complete");
  // The user's own files, and other programs' partial files.
  const std::vector<std::string> users = {"trades.csv", "movie.part", ".movie.part", "film.mkv.wkdownload",
                                          "trades.csv.0000002a.part", ".trades.csv.0000002A.part"};
  // These are empty, so size cannot spare them; the name must. They lack the leading dot, the tag
  // or the .part before .wkdownload, and the last one has an upper-case A in its tag where lower
  // case is expected.
  for (const std::string& name : users) scratch.write(name, "");
  // Not regular files: a link (its target stays) and a folder.
  scratch.write("target", "kept");
  fs::create_symlink(scratch.at("target"), scratch.at(".link.0000000a.part.wkdownload"));
  // The link and the folder have names that fit the pattern, so the sweep must also look at the
  // kind of entry, and at the link itself rather than its target.
  fs::create_directory(scratch.at(".folder.0000000b.part"));

  TemporaryDownloadFiles files;
  // This copy's own download, begun before the sweep: left alone.
  const auto own = files.create(scratch.folder(), "live.csv");
  ASSERT_TRUE(own);
  // The live download now looks just like the leftovers, an empty .part file with a partial file
  // beside it, so neither name nor size can tell the sweep to spare it.
  std::ofstream(*own + ".wkdownload") << "in progress";

  auto removed = files.sweep(scratch.folder());
  // The sweep reports bare names, compared here without regard to the order in which it met them.
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{".a.pdf.deadbeef.part", ".b.pdf.00c0ffee.part.wkdownload",
                                               ".trades.csv.0000002a.part",
                                               ".trades.csv.0000002a.part.wkdownload"}));
  std::vector<std::string> expected = users;
  // The kept entries are joined to the user's files and sorted again, because entries() gives its
  // names in sorted order.
  expected.insert(expected.end(), {".statement.pdf.0badf00d.part", "target", ".link.0000000a.part.wkdownload",
                                   ".folder.0000000b.part", name_of(*own), name_of(*own) + ".wkdownload"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(scratch.entries(), expected);
  EXPECT_EQ(scratch.read("target"), "kept");
  EXPECT_EQ(scratch.read(".statement.pdf.0badf00d.part"), "%PDF-1.7 complete");
  EXPECT_EQ(scratch.read(name_of(*own) + ".wkdownload"), "in progress");

  // No folder: nothing to do.
  EXPECT_TRUE(TemporaryDownloadFiles().sweep(scratch.at("missing")).empty());
}

// Downloads that begin while the sweep runs on another thread keep their files.
TEST(TemporaryDownloadFiles, DownloadsThatBeginDuringTheSweepKeepTheirFiles) {
  // Two thousand files give the sweep enough work for the 200 downloads to begin while it is still
  // running.
  constexpr int kLeftovers = 2000;
  constexpr int kDownloads = 200;
  Scratch scratch;
  for (int i = 0; i < kLeftovers; ++i) {
    // The tags 0 to 1999 give 2000 different names. They are built from old.csv, so none can meet
    // a name made from new.csv.
    scratch.write(host_rules::temporary_download_name("old.csv", static_cast<std::uint32_t>(i)), "");
  }
  TemporaryDownloadFiles files;
  std::vector<std::string> made;
  // The sweeping thread and this one wait for each other here, so the sweep is not over before the
  // first download begins.
  std::latch start(2);
  std::thread sweeping([&] {
    start.arrive_and_wait();
    files.sweep(scratch.folder());
  });
  start.arrive_and_wait();
  for (int i = 0; i < kDownloads; ++i) {
    const auto path = files.create(scratch.folder(), "new.csv");
    ASSERT_TRUE(path);
    // The partial file appears some time after the temporary one, as with a real download, so the
    // sweep may come across either of them at any stage.
    std::ofstream(*path + ".wkdownload") << "partial";
    made.push_back(*path);
  }
  // The checks wait until the sweep has ended, since a file could otherwise still be removed after
  // it was looked at.
  sweeping.join();
  for (const std::string& path : made) {
    EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_TRUE(fs::exists(path + ".wkdownload")) << path;
  }
  // Two files for each of the 200 downloads make 400, so none of the 2000 leftovers remains.
  EXPECT_EQ(scratch.entries().size(), 2u * kDownloads);
}

}  // namespace
}  // namespace corvan::gtk
