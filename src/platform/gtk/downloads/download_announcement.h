#pragma once
// What the desktop notification about a download says, and what a click on it
// shows in the file manager.

#include <string>
#include <string_view>

namespace corvan::gtk {

struct DownloadAnnouncement {
  std::string title;
  std::string body;
  std::string category;    // the freedesktop notification category
  std::string shown_path;  // a click shows this in the file manager: the file, or the folder
};

// A download saved as `file_name` (a clean name) in `folder`.
DownloadAnnouncement announce_saved_download(std::string_view folder, std::string_view file_name);

// A download of `file_name` that failed: nothing of it was kept. `folder` is empty
// when there was no download folder.
DownloadAnnouncement announce_failed_download(std::string_view folder, std::string_view file_name);

}  // namespace corvan::gtk
