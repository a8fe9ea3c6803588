/*
 * Gives a download a temporary file while it runs and a free final name once it is complete.
 * create claims the temporary file; later give_download_its_name offers one candidate name after
 * another to a Placer, which reports placed, taken or failed. place_without_replacing tries an
 * exclusive rename, then a hard link, then reserving the name with an empty file, moving on only
 * where the file system lacks the method. TemporaryDownloadFiles remembers what this process made,
 * so that the sweep for leftovers passes it by.
 */
#include "platform/gtk/downloads/download_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include <glib.h>

#include "host_rules/download_naming.h"

namespace corvan::gtk {
namespace {

constexpr int kTemporaryNameAttempts = 100;
// Random tags, once every number is taken: a clash is unlikely already.
constexpr int kTaggedNameAttempts = 10;

// What renameat2 reports where the file system (or the kernel) has no RENAME_NOREPLACE.
bool no_rename_noreplace(int error) {
  return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

// What link reports on a file system without hard links (FAT gives EPERM).
bool no_hard_links(int error) {
  return error == EPERM || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

enum class LinkResult { linked, taken, unsupported, failed };

struct Linked {
  LinkResult result;
  int error = 0;
};

// link fails with EEXIST rather than replacing a file, so testing the name and claiming it are one
// step.
Linked link_new_name(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) == 0) return {LinkResult::linked};
  if (errno == EEXIST) return {LinkResult::taken};
  return {no_hard_links(errno) ? LinkResult::unsupported : LinkResult::failed, errno};
}

// A linked file drops its old name: it is complete under the new one already.
Placement after_link(const std::string& from, Linked linked) {
  switch (linked.result) {
    case LinkResult::linked:
      ::unlink(from.c_str());
      return {Placement::placed};
    case LinkResult::taken:
      return {Placement::taken};
    // Only place_by_link brings this result here, and it has no other method to turn to, so it
    // counts as a failure; place_without_replacing handles it beforehand.
    case LinkResult::unsupported:
    case LinkResult::failed:
      break;
  }
  return {Placement::failed, linked.error};
}

std::string path_in(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

}  // namespace

std::optional<std::string> create_temporary_download_file(const std::string& folder,
                                                          std::string_view clean_name) {
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    // O_EXCL keeps two downloads off one file; the random part only makes a clash,
    // and another attempt, unlikely.
    const std::string path =
        path_in(folder, host_rules::temporary_download_name(clean_name, g_random_int()));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    // Only a clash or an interrupted call is worth another attempt. Other errors, such as a
    // missing folder, would just come back.
    if (errno != EEXIST && errno != EINTR) return std::nullopt;
  }
  return std::nullopt;
}

Placement place_without_replacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return {Placement::placed};
  }
  if (errno == EEXIST) return {Placement::taken};
  // Errors that do not point to a missing feature, a full disk for one, end the attempt here, as
  // the other methods would not help.
  if (!no_rename_noreplace(errno)) return {Placement::failed, errno};
  const Linked linked = link_new_name(from, to);
  if (linked.result == LinkResult::unsupported) return place_by_reservation(from, to);
  return after_link(from, linked);
}

Placement place_by_link(const std::string& from, const std::string& to) {
  return after_link(from, link_new_name(from, to));
}

Placement place_by_reservation(const std::string& from, const std::string& to) {
  // The exclusive create claims the name, and the rename then puts the download in place of the
  // empty file. The 0600 belongs to that empty file and goes with it; the download keeps its own
  // permissions.
  const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) return errno == EEXIST ? Placement{Placement::taken} : Placement{Placement::failed, errno};
  ::close(fd);
  if (std::rename(from.c_str(), to.c_str()) == 0) return {Placement::placed};
  // Saved first, because the unlink below may overwrite errno.
  const int error = errno;
  ::unlink(to.c_str());  // the empty file made just above
  return {Placement::failed, error};
}

KeptDownload give_download_its_name(const std::string& temporary, const std::string& folder,
                                    std::string_view clean_name, Placer place) {
  // Describes a download left under its temporary name, so that the user can still be told where
  // it is.
  const auto stays = [&](KeptDownload::Trouble trouble, int error) {
    return KeptDownload{std::filesystem::path(temporary).filename().string(), trouble, error};
  };
  // An empty result means that the name was taken and the next one should be tried. Success and a
  // refusing folder both end the search, since a folder that refuses one name would likely refuse
  // the rest.
  const auto try_name = [&](std::string name) -> std::optional<KeptDownload> {
    const Placement placement = place(temporary, path_in(folder, name));
    if (placement.outcome == Placement::placed) return KeptDownload{std::move(name)};
    if (placement.outcome == Placement::failed) {
      return stays(KeptDownload::folder_refused, placement.error);
    }
    return std::nullopt;
  };
  for (unsigned number = 0; number <= kMaxDownloadNumber; ++number) {
    if (auto kept = try_name(host_rules::numbered_download_name(clean_name, number))) return *kept;
  }
  for (int attempt = 0; attempt < kTaggedNameAttempts; ++attempt) {
    if (auto kept = try_name(host_rules::tagged_download_name(clean_name, g_random_int()))) {
      // The file is complete, but under a name with a random tag; marking the trouble lets the
      // announcement explain that name. A refusal by the folder keeps its own trouble.
      if (kept->trouble == KeptDownload::none) kept->trouble = KeptDownload::every_name_taken;
      return *kept;
    }
  }
  return stays(KeptDownload::every_name_taken, 0);
}

std::optional<std::string> TemporaryDownloadFiles::create(const std::string& folder,
                                                          std::string_view clean_name) {
  // Made and remembered in one step: a sweep running now either finds no file, or
  // finds it remembered.
  const std::lock_guard lock(mutex_);
  auto path = create_temporary_download_file(folder, clean_name);
  // Only sweep reads this set, so nothing is added once it has run.
  if (path && !swept_) own_.insert(*path);
  return path;
}

std::vector<std::string> TemporaryDownloadFiles::sweep(const std::string& folder) {
  std::vector<std::string> removed;
  std::error_code error;
  // The error_code forms do not throw: a folder that cannot be read ends the loop, and whatever
  // was removed so far is still returned.
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    const auto kind = host_rules::download_file_kind(name);
    if (kind == host_rules::DownloadFileKind::other) continue;
    // Built the same way as in create, because own_ compares path text; the folder must be spelt
    // alike in both calls.
    const std::string path = path_in(folder, name);
    std::string temporary = path;
    if (kind == host_rules::DownloadFileKind::intermediate) {
      // An intermediate file is named after its temporary file plus the engine's suffix. Cutting
      // the suffix gives the path that own_ holds, which spares the intermediate file of a running
      // download.
      temporary.resize(temporary.size() - host_rules::kEngineIntermediateSuffix.size());
    }
    // Taken anew for each entry and held through the unlink, so create can run between entries but
    // not between the look-up and the removal.
    const std::lock_guard lock(mutex_);
    if (own_.contains(temporary)) continue;
    struct stat status {};
    // Regular files only, not followed through links.
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    // A temporary file with content may be a complete download that got no other name, so only
    // empty ones are removed. Intermediate files go whatever their size.
    if (kind == host_rules::DownloadFileKind::temporary && status.st_size != 0) continue;
    if (::unlink(path.c_str()) == 0) removed.push_back(name);
  }
  const std::lock_guard lock(mutex_);
  // From here on create remembers nothing, so a second sweep would not recognise this process's
  // own files; sweep once only.
  swept_ = true;
  own_.clear();
  return removed;
}

}  // namespace corvan::gtk
