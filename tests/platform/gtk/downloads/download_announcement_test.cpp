#include "platform/gtk/downloads/download_announcement.h"

#include <gtest/gtest.h>

namespace corvan::gtk {
namespace {

TEST(DownloadAnnouncement, ASavedDownloadNamesTheFileAndWhereItWent) {
  const auto announcement = announce_saved_download("/home/ann/Exports", "trades (1).csv");
  EXPECT_EQ(announcement.title, "Download finished");
  EXPECT_EQ(announcement.body, "trades (1).csv was saved in Exports.");
  EXPECT_EQ(announcement.category, "transfer.complete");
  EXPECT_EQ(announcement.shown_path, "/home/ann/Exports/trades (1).csv");

  EXPECT_EQ(announce_saved_download("/home/ann/Downloads/", "a.pdf").shown_path,
            "/home/ann/Downloads/a.pdf");
  EXPECT_EQ(announce_saved_download("/", "a.pdf").shown_path, "/a.pdf");
}

TEST(DownloadAnnouncement, AFailedDownloadNamesTheFileAndShowsTheFolder) {
  const auto announcement = announce_failed_download("/home/ann/Downloads", "trades.csv");
  EXPECT_EQ(announcement.title, "Download failed");
  EXPECT_EQ(announcement.body, "trades.csv could not be saved in Downloads.");
  EXPECT_EQ(announcement.category, "transfer.error");
  EXPECT_EQ(announcement.shown_path, "/home/ann/Downloads");

  // No folder at all: nothing to show, nowhere to name.
  const auto homeless = announce_failed_download("", "trades.csv");
  EXPECT_EQ(homeless.body, "trades.csv could not be saved.");
  EXPECT_EQ(homeless.shown_path, "");
}

TEST(DownloadAnnouncement, AFolderNameThatIsNotUtf8IsShownAsText) {
  const auto announcement = announce_saved_download("/home/ann/Ablage\xFF", "a.pdf");
  EXPECT_EQ(announcement.body, "a.pdf was saved in Ablage\xEF\xBF\xBD.");
  // The path to show keeps its bytes: it must find the folder.
  EXPECT_EQ(announcement.shown_path, "/home/ann/Ablage\xFF/a.pdf");
}

}  // namespace
}  // namespace corvan::gtk
