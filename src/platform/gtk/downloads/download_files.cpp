#include "platform/gtk/downloads/download_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <glib.h>

#include "host_rules/download_naming.h"

namespace corvan::gtk {
namespace {

// The highest number a taken name gets before the download gives up.
constexpr unsigned kMaxNumber = 9999;
constexpr int kTemporaryNameAttempts = 100;

// What renameat2 reports where the file system (or the kernel) has no RENAME_NOREPLACE.
bool no_rename_noreplace(int error) {
  return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

// What link reports on a file system without hard links (FAT gives EPERM).
bool no_hard_links(int error) {
  return error == EPERM || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

enum class LinkResult { linked, taken, unsupported, failed };

LinkResult link_new_name(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) == 0) return LinkResult::linked;
  if (errno == EEXIST) return LinkResult::taken;
  return no_hard_links(errno) ? LinkResult::unsupported : LinkResult::failed;
}

// A linked file drops its old name: it is complete under the new one already.
Placement after_link(const std::string& from, LinkResult result) {
  switch (result) {
    case LinkResult::linked:
      ::unlink(from.c_str());
      return Placement::placed;
    case LinkResult::taken:
      return Placement::taken;
    case LinkResult::unsupported:
    case LinkResult::failed:
      break;
  }
  return Placement::failed;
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
    if (errno != EEXIST && errno != EINTR) return std::nullopt;
  }
  return std::nullopt;
}

Placement place_without_replacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return Placement::placed;
  }
  if (errno == EEXIST) return Placement::taken;
  if (!no_rename_noreplace(errno)) return Placement::failed;
  const LinkResult linked = link_new_name(from, to);
  if (linked == LinkResult::unsupported) return place_by_reservation(from, to);
  return after_link(from, linked);
}

Placement place_by_link(const std::string& from, const std::string& to) {
  return after_link(from, link_new_name(from, to));
}

Placement place_by_reservation(const std::string& from, const std::string& to) {
  const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) return errno == EEXIST ? Placement::taken : Placement::failed;
  ::close(fd);
  if (std::rename(from.c_str(), to.c_str()) == 0) return Placement::placed;
  ::unlink(to.c_str());  // the empty file made just above
  return Placement::failed;
}

std::optional<std::string> give_download_its_name(const std::string& temporary,
                                                  const std::string& folder,
                                                  std::string_view clean_name, Placer place) {
  for (unsigned number = 0; number <= kMaxNumber; ++number) {
    std::string name = host_rules::numbered_download_name(clean_name, number);
    switch (place(temporary, path_in(folder, name))) {
      case Placement::placed:
        return name;
      case Placement::taken:
        continue;
      case Placement::failed:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace corvan::gtk
