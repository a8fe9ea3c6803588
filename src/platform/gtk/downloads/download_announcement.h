#pragma once
// What the desktop notification about finished downloads says, and what a click on it
// shows in the file manager. Downloads that finish close together (a page that exports
// several reports at once) are one burst, told in one notification that each new one
// replaces, not one notification each.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gtk/downloads/download_files.h"

namespace corvan::gtk {

struct DownloadAnnouncement {
  std::string title;
  std::string body;
  std::string category;  // the freedesktop notification category
  // A click shows these in the file manager: files, or folders.
  std::vector<std::string> shown_paths;
};

// A download as its announcement tells it.
struct FinishedDownload {
  std::string folder;  // empty when there was no download folder
  std::string wanted;  // the clean name it was meant to have
  // Complete: where it is kept. Nothing: it failed, and nothing of it was kept.
  std::optional<KeptDownload> kept;
};

// One download, or a burst of them, oldest first.
DownloadAnnouncement announce_downloads(const std::vector<FinishedDownload>& finished);

// Groups finished downloads into bursts: a download that finishes within kBurstGap of
// the burst's last one joins it, and the burst's notification tells them all.
class DownloadBursts {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kBurstGap = std::chrono::seconds(5);

  struct Shown {
    std::uint64_t burst;  // names the notification: the burst's earlier one is replaced
    DownloadAnnouncement announcement;
  };

  Shown add(FinishedDownload finished, Clock::time_point now);
  // The desktop has closed the burst's notification (seen, dismissed): the next
  // download begins a new one rather than repeating what the user has seen.
  void closed(std::uint64_t burst);

 private:
  std::uint64_t burst_ = 0;
  std::vector<FinishedDownload> finished_;  // the current burst's
  Clock::time_point last_{};
};

}  // namespace corvan::gtk
