/*
 * Checks how finished downloads are put into words and grouped into notifications.
 * announce_downloads turns a list of FinishedDownload records into a title, a body, a category and
 * the paths to show; whether a record carries a KeptDownload decides if it counts as finished or
 * failed. DownloadBursts builds on this: add takes one record with its time and gives the
 * announcement for the whole burst so far, with a burst number that stays the same while the
 * notification is to be updated. The times are passed in, so no test waits.
 */
#include "platform/gtk/downloads/download_announcement.h"

#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace corvan::gtk {
namespace {

using namespace std::chrono_literals;

// The name is used twice, as the wanted name and as the name the file ended up with, so it is
// copied; this stands for a download that got the name it asked for.
FinishedDownload saved(std::string folder, std::string name) {
  return {std::move(folder), name, KeptDownload{name}};
}

// The missing KeptDownload is what marks the download as failed.
FinishedDownload failed(std::string folder, std::string name) {
  return {std::move(folder), std::move(name), std::nullopt};
}

TEST(DownloadAnnouncement, ASavedDownloadNamesTheFileAndWhereItWent) {
  const auto announcement = announce_downloads({saved("/home/ann/Exports", "trades (1).csv")});
  EXPECT_EQ(announcement.title, "Download finished");
  EXPECT_EQ(announcement.body, "trades (1).csv was saved in Exports.");
  EXPECT_EQ(announcement.category, "transfer.complete");
  EXPECT_EQ(announcement.shown_paths, std::vector<std::string>{"/home/ann/Exports/trades (1).csv"});

  // A folder that ends in a slash must not give a doubled one in the path, and the root folder,
  // which is nothing but a slash, must still give "/a.pdf".
  EXPECT_EQ(announce_downloads({saved("/home/ann/Downloads/", "a.pdf")}).shown_paths,
            std::vector<std::string>{"/home/ann/Downloads/a.pdf"});
  EXPECT_EQ(announce_downloads({saved("/", "a.pdf")}).shown_paths, std::vector<std::string>{"/a.pdf"});
}

TEST(DownloadAnnouncement, AFailedDownloadNamesTheFileAndShowsTheFolder) {
  const auto announcement = announce_downloads({failed("/home/ann/Downloads", "trades.csv")});
  EXPECT_EQ(announcement.title, "Download failed");
  EXPECT_EQ(announcement.body, "trades.csv could not be saved in Downloads.");
  EXPECT_EQ(announcement.category, "transfer.error");
  // There is no file to point at, so the folder is shown instead.
  EXPECT_EQ(announcement.shown_paths, std::vector<std::string>{"/home/ann/Downloads"});

  // No folder at all: nothing to show, nowhere to name.
  const auto homeless = announce_downloads({failed("", "trades.csv")});
  EXPECT_EQ(homeless.body, "trades.csv could not be saved.");
  EXPECT_TRUE(homeless.shown_paths.empty());
}

TEST(DownloadAnnouncement, AFolderNameThatIsNotUtf8IsShownAsText) {
  // The byte FF cannot occur in UTF-8. In the body it becomes EF BF BD, the encoding of the
  // replacement character U+FFFD, because notification text has to be valid UTF-8.
  const auto announcement = announce_downloads({saved("/home/ann/Ablage\xFF", "a.pdf")});
  EXPECT_EQ(announcement.body, "a.pdf was saved in Ablage\xEF\xBF\xBD.");
  // The path to show keeps its bytes: it must find the folder.
  EXPECT_EQ(announcement.shown_paths, std::vector<std::string>{"/home/ann/Ablage\xFF/a.pdf"});
}

// A complete download that could not take its name: the announcement says where it
// is, and why.
TEST(DownloadAnnouncement, AKeptDownloadSaysWhereItIsAndWhy) {
  // Plain views in the table: GCC 12 at -O3 takes the destruction of std::string
  // members of an array of aggregates for a read of uninitialised memory (a false
  // -Wmaybe-uninitialized inside std::string).
  constexpr std::string_view hidden = "Download saved under a hidden name";
  // The title depends on the name as well as the trouble: with every_name_taken a visible tagged
  // name is still "Download finished", while a hidden .part name is not. EROFS and EACCES share
  // one wording, and EIO stands for errors without a phrase of their own, which are told with the
  // system's error text.
  const struct {
    std::string_view name;
    KeptDownload::Trouble trouble;
    int error;
    std::string_view title;
    std::string_view body;
  } cases[] = {
      {"trades (a1b2c3d4).csv", KeptDownload::every_name_taken, 0, "Download finished",
       "trades.csv was saved in Exports as trades (a1b2c3d4).csv: every name from trades.csv to "
       "trades (9999).csv is taken."},
      {".trades.csv.0000002a.part", KeptDownload::every_name_taken, 0, hidden,
       "trades.csv is complete, but kept in Exports as .trades.csv.0000002a.part: every name from "
       "trades.csv to trades (9999).csv is taken."},
      {".trades.csv.0000002a.part", KeptDownload::folder_refused, ENOSPC, hidden,
       "trades.csv is complete, but kept in Exports as .trades.csv.0000002a.part: the disk is full."},
      {".trades.csv.0000002a.part", KeptDownload::folder_refused, EDQUOT, hidden,
       "trades.csv is complete, but kept in Exports as .trades.csv.0000002a.part: the disk quota is used up."},
      {".trades.csv.0000002a.part", KeptDownload::folder_refused, EROFS, hidden,
       "trades.csv is complete, but kept in Exports as .trades.csv.0000002a.part: the folder is read-only."},
      {".trades.csv.0000002a.part", KeptDownload::folder_refused, EACCES, hidden,
       "trades.csv is complete, but kept in Exports as .trades.csv.0000002a.part: the folder is read-only."},
      {".trades.csv.0000002a.part", KeptDownload::folder_refused, EIO, hidden,
       "trades.csv is complete, but kept in Exports as .trades.csv.0000002a.part: the folder took no new "
       "name (Input/output error)."},
  };
  for (const auto& c : cases) {
    const KeptDownload kept{std::string(c.name), c.trouble, c.error};
    const auto announcement = announce_downloads({{"/home/ann/Exports", "trades.csv", kept}});
    EXPECT_EQ(announcement.title, c.title) << c.body;
    EXPECT_EQ(announcement.body, c.body);
    // The bytes are complete in these cases, so the category stays that of a success even where
    // the title speaks of a hidden name.
    EXPECT_EQ(announcement.category, "transfer.complete");
    // The path must lead to the name the file really has, not to the trades.csv that was asked
    // for.
    EXPECT_EQ(announcement.shown_paths, std::vector<std::string>{"/home/ann/Exports/" + kept.name});
  }
}

TEST(DownloadAnnouncement, ABurstIsToldInOne) {
  const std::string folder = "/home/ann/Exports";
  const auto three = announce_downloads(
      {saved(folder, "trades.csv"), saved(folder, "trades (1).csv"), saved(folder, "fees.csv")});
  EXPECT_EQ(three.title, "3 downloads finished");
  EXPECT_EQ(three.body,
            "trades.csv was saved in Exports.\ntrades (1).csv was saved in Exports.\nfees.csv was saved in Exports.");
  EXPECT_EQ(three.category, "transfer.complete");
  EXPECT_EQ(three.shown_paths, (std::vector<std::string>{folder + "/trades.csv", folder + "/trades (1).csv",
                                                         folder + "/fees.csv"}));

  // One success is enough for the category transfer.complete; transfer.error is kept for a list in
  // which nothing was saved.
  const auto mixed = announce_downloads({saved(folder, "a.csv"), failed(folder, "b.csv"), failed(folder, "c.csv")});
  EXPECT_EQ(mixed.title, "1 download finished, 2 failed");
  EXPECT_EQ(mixed.body,
            "a.csv was saved in Exports.\nb.csv could not be saved in Exports.\nc.csv could not be saved in Exports.");
  EXPECT_EQ(mixed.category, "transfer.complete");
  // Both failures point at the same folder, which is listed once, after the saved file.
  EXPECT_EQ(mixed.shown_paths, (std::vector<std::string>{folder + "/a.csv", folder}));

  const auto none = announce_downloads({failed(folder, "a.csv"), failed(folder, "b.csv")});
  EXPECT_EQ(none.title, "2 downloads failed");
  EXPECT_EQ(none.category, "transfer.error");
  EXPECT_EQ(none.shown_paths, std::vector<std::string>{folder});

  // The first four are named, the rest counted; five are all named.
  std::vector<FinishedDownload> many;
  for (int i = 1; i <= 7; ++i) many.push_back(saved(folder, std::to_string(i) + ".csv"));
  // Seven records give four lines and a count of 7 - 4 = 3.
  const auto seven = announce_downloads(many);
  EXPECT_EQ(seven.title, "7 downloads finished");
  EXPECT_EQ(seven.body,
            "1.csv was saved in Exports.\n2.csv was saved in Exports.\n3.csv was saved in Exports.\n"
            "4.csv was saved in Exports.\nand 3 more.");
  // Shortening applies to the body alone: the paths still cover the seven files.
  EXPECT_EQ(seven.shown_paths.size(), 7u);
  // With five, "and 1 more." would take the same one line as the fifth name, so the name is given.
  many.resize(5);
  EXPECT_EQ(announce_downloads(many).body,
            "1.csv was saved in Exports.\n2.csv was saved in Exports.\n3.csv was saved in Exports.\n"
            "4.csv was saved in Exports.\n5.csv was saved in Exports.");
}

TEST(DownloadBursts, DownloadsThatFinishCloseTogetherShareOneNotification) {
  DownloadBursts bursts;
  // An hour past the clock's epoch keeps the first download away from time zero, which a
  // default-made time point would also hold.
  const auto start = DownloadBursts::Clock::time_point{} + 1h;
  const auto first = bursts.add(saved("/e", "a.csv"), start);
  EXPECT_EQ(first.announcement.title, "Download finished");
  // Within the gap of the one before: the same notification, telling both.
  const auto second = bursts.add(saved("/e", "b.csv"), start + 2s);
  EXPECT_EQ(second.burst, first.burst);
  EXPECT_EQ(second.announcement.title, "2 downloads finished");
  // The gap runs from the last one.
  const auto third = bursts.add(failed("/e", "c.csv"), start + 2s + DownloadBursts::kBurstGap);
  EXPECT_EQ(third.burst, first.burst);
  EXPECT_EQ(third.announcement.title, "2 downloads finished, 1 failed");
  // Later: a notification of its own.
  const auto later = bursts.add(saved("/e", "d.csv"), start + 2s + 2 * DownloadBursts::kBurstGap + 1ms);
  EXPECT_NE(later.burst, first.burst);
  EXPECT_EQ(later.announcement.body, "d.csv was saved in e.");

  // Closed on the desktop (seen, or dismissed): the next one begins anew, also soon after.
  bursts.closed(first.burst);  // an earlier burst's: changes nothing
  // The 14 s and 15 s are fixed, while the time of later follows kBurstGap, so a change of the gap
  // may call for new times here. Joining later's burst shows that closing the older number did not
  // end the current one.
  EXPECT_EQ(bursts.add(saved("/e", "e.csv"), start + 14s).burst, later.burst);
  bursts.closed(later.burst);
  // Only one second after e.csv, so time alone would have joined them; the close is what starts a
  // new burst, and the title counts from one again.
  const auto fresh = bursts.add(saved("/e", "f.csv"), start + 15s);
  EXPECT_NE(fresh.burst, later.burst);
  EXPECT_EQ(fresh.announcement.title, "Download finished");
}

TEST(DownloadBursts, ABurstThatGoesOnAndOnStartsOver) {
  DownloadBursts bursts;
  const auto start = DownloadBursts::Clock::time_point{} + 1h;
  const auto first = bursts.add(saved("/e", "0.csv"), start);
  std::uint64_t burst = first.burst;
  int counted = 1;
  // One download a second keeps each within the gap of the one before, so a quiet spell cannot be
  // what ends the burst. The bound of 150 stops the loop if the burst never ends, and the check
  // after it then fails.
  for (int i = 1; i < 150 && burst == first.burst; ++i) {
    const auto shown = bursts.add(saved("/e", std::to_string(i) + ".csv"), start + i * 1s);
    burst = shown.burst;
    // File i is number i + 1, since 0.csv came before the loop. The last to stay in the burst is
    // 99.csv, which gives 100; 100.csv opens the next one.
    if (burst == first.burst) counted = i + 1;
  }
  EXPECT_NE(burst, first.burst);
  EXPECT_EQ(counted, 100);
}

}  // namespace
}  // namespace corvan::gtk
