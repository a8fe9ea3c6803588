/*
 * Words the notification for a burst of finished downloads and decides where one burst ends and
 * the next begins. DownloadBursts::add collects the downloads and has announce_downloads tell the
 * whole burst afresh each time, so that title, body, category and paths describe the same list.
 * The burst number it returns is what closed later expects back.
 */
#include "platform/gtk/downloads/download_announcement.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "host_rules/download_naming.h"
#include "url/code_points.h"

namespace corvan::gtk {
namespace {

// A burst names its first downloads, and counts the rest.
constexpr std::size_t kListed = 4;
// A burst that goes on and on (a download every few seconds all day) starts over.
constexpr std::size_t kLongestBurst = 100;

// The folder's own name, as text: the notification says where the file went. A
// folder's bytes need not be UTF-8; a notification's text must be.
std::string folder_display_name(std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  // Trailing slashes are gone by now, so "/data/Reports/" gives "Reports"; the root folder stays
  // "/".
  const std::size_t slash = folder.rfind('/');
  if (slash != std::string_view::npos && folder.size() > 1) folder.remove_prefix(slash + 1);
  return url::to_valid_utf8(folder);
}

std::string path_in(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// Why a complete download did not take its clean name, as the user can act on it.
std::string trouble_text(const KeptDownload& kept, std::string_view wanted) {
  // Meant for downloads whose trouble is set. The error number matters only when the folder
  // refused a name.
  if (kept.trouble == KeptDownload::every_name_taken) {
    return "every name from " + std::string(wanted) + " to " +
           host_rules::numbered_download_name(wanted, kMaxDownloadNumber) + " is taken";
  }
  switch (kept.error) {
    case ENOSPC:
      return "the disk is full";
    case EDQUOT:
      return "the disk quota is used up";
    case EROFS:
    case EACCES:
    case EPERM:
      return "the folder is read-only";
    default:
      return "the folder took no new name (" + std::generic_category().message(kept.error) + ")";
  }
}

// Goes by the leading dot, which file managers hide by default.
bool hidden(const KeptDownload& kept) { return kept.name.starts_with('.'); }

// One sentence for one download.
std::string sentence(const FinishedDownload& finished) {
  const std::string folder = folder_display_name(finished.folder);
  if (!finished.kept) {
    return finished.wanted + " could not be saved" + (finished.folder.empty() ? "" : " in " + folder) + ".";
  }
  const KeptDownload& kept = *finished.kept;
  if (kept.trouble == KeptDownload::none) return kept.name + " was saved in " + folder + ".";
  if (hidden(kept)) {
    return finished.wanted + " is complete, but kept in " + folder + " as " + kept.name + ": " +
           trouble_text(kept, finished.wanted) + ".";
  }
  return finished.wanted + " was saved in " + folder + " as " + kept.name + ": " +
         trouble_text(kept, finished.wanted) + ".";
}

std::string title(const std::vector<FinishedDownload>& finished) {
  const auto failed = static_cast<std::size_t>(
      std::ranges::count_if(finished, [](const FinishedDownload& each) { return !each.kept; }));
  const std::size_t complete = finished.size() - failed;
  // A single download gets a title without a count. Its kept value may be read only after the
  // failed case has returned.
  if (finished.size() == 1) {
    if (failed == 1) return "Download failed";
    return hidden(*finished.front().kept) ? "Download saved under a hidden name" : "Download finished";
  }
  if (failed == 0) return std::to_string(complete) + " downloads finished";
  if (complete == 0) return std::to_string(failed) + " downloads failed";
  // Three downloads with one failure read "2 downloads finished, 1 failed".
  return std::to_string(complete) + (complete == 1 ? " download" : " downloads") + " finished, " +
         std::to_string(failed) + " failed";
}

}  // namespace

DownloadAnnouncement announce_downloads(const std::vector<FinishedDownload>& finished) {
  DownloadAnnouncement announcement;
  announcement.title = title(finished);
  bool all_failed = true;
  for (std::size_t i = 0; i < finished.size(); ++i) {
    const FinishedDownload& each = finished[i];
    // Five downloads are all listed, since "and 1 more." would take up the line that the fifth can
    // have. Six give four sentences and "and 2 more."
    if (i < kListed || finished.size() == kListed + 1) {
      if (!announcement.body.empty()) announcement.body += '\n';
      announcement.body += sentence(each);
    }
    // A failed download shows its folder instead of a file. Downloads that the body only counts
    // are included too, and the search keeps two failures in one folder from listing it twice.
    std::string shown = each.kept ? path_in(each.folder, each.kept->name) : each.folder;
    if (!shown.empty() && std::ranges::find(announcement.shown_paths, shown) == announcement.shown_paths.end()) {
      announcement.shown_paths.push_back(std::move(shown));
    }
    all_failed = all_failed && !each.kept;
  }
  if (finished.size() > kListed + 1) {
    announcement.body += "\nand " + std::to_string(finished.size() - kListed) + " more.";
  }
  // One complete download is enough to make the whole burst count as complete.
  announcement.category = all_failed ? "transfer.error" : "transfer.complete";
  return announcement;
}

DownloadBursts::Shown DownloadBursts::add(FinishedDownload finished, Clock::time_point now) {
  // A gap of exactly five seconds still joins the burst, and the 101st download begins a new one.
  // The limit also bounds the work, as each call words the whole list again.
  if (finished_.empty() || now - last_ > kBurstGap || finished_.size() >= kLongestBurst) {
    ++burst_;
    finished_.clear();
  }
  last_ = now;
  finished_.push_back(std::move(finished));
  return {burst_, announce_downloads(finished_)};
}

void DownloadBursts::closed(std::uint64_t burst) {
  // A late close of an older burst carries another number and leaves the current one alone.
  // Emptying the list is enough here: the next add then takes a new number.
  if (burst == burst_) finished_.clear();
}

}  // namespace corvan::gtk
