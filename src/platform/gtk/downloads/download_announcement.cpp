#include "platform/gtk/downloads/download_announcement.h"

#include "url/code_points.h"

namespace corvan::gtk {
namespace {

// The folder's own name, as text: the notification says where the file went. A
// folder's bytes need not be UTF-8; a notification's text must be.
std::string folder_display_name(std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  const std::size_t slash = folder.rfind('/');
  if (slash != std::string_view::npos && folder.size() > 1) folder.remove_prefix(slash + 1);
  return url::to_valid_utf8(folder);
}

}  // namespace

DownloadAnnouncement announce_saved_download(std::string_view folder, std::string_view file_name) {
  std::string path(folder);
  if (path.empty() || path.back() != '/') path += '/';
  path += file_name;
  return {"Download finished",
          std::string(file_name) + " was saved in " + folder_display_name(folder) + ".",
          "transfer.complete", std::move(path)};
}

DownloadAnnouncement announce_failed_download(std::string_view folder, std::string_view file_name) {
  std::string body = std::string(file_name) + " could not be saved";
  if (!folder.empty()) body += " in " + folder_display_name(folder);
  return {"Download failed", body + ".", "transfer.error", std::string(folder)};
}

}  // namespace corvan::gtk
