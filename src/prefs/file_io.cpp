#include "prefs/file_io.h"

#include <fcntl.h>
#include <signal.h>
#ifdef __APPLE__
#include <stdlib.h>  // arc4random_buf
#else
#include <sys/random.h>
#endif
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <system_error>

namespace corvan::prefs {

namespace {

// As many links as the kernel follows in one path before it reports a loop (ELOOP).
constexpr int kMaxLinksFollowed = 40;

// Owns one file descriptor.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now and reports whether the close succeeded (it can report a late
  // write error on some file systems).
  bool close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

int open_retrying(const char* path, int flags, mode_t mode = 0) {
  for (;;) {
    int fd = ::open(path, flags, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool sync_retrying(int fd) {
  for (;;) {
    if (::fsync(fd) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// Fresh bits for a temporary name, from calls that cannot throw. getrandom(2) with
// GRND_NONBLOCK does not wait for the kernel's pool early at boot; then the clock
// stands in. Either way O_EXCL keeps two writers off one file: the bits only make a
// clash (and another attempt) unlikely.
std::uint64_t random_bits() {
  std::uint64_t bits = 0;
#ifdef __APPLE__
  ::arc4random_buf(&bits, sizeof bits);  // never fails, never blocks
  return bits;
#else
  for (;;) {
    const ssize_t got = ::getrandom(&bits, sizeof bits, GRND_NONBLOCK);
    if (got == static_cast<ssize_t>(sizeof bits)) return bits;
    if (got < 0 && errno == EINTR) continue;
    break;
  }
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return (static_cast<std::uint64_t>(now.tv_sec) << 30) ^ static_cast<std::uint64_t>(now.tv_nsec) ^
         (static_cast<std::uint64_t>(::getpid()) << 40) ^ bits;
#endif
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_lower_hex_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'f'); }

// The file a save replaces: the path itself, or the end of its chain of links.
struct SaveTarget {
  std::filesystem::path path;
  std::optional<struct stat> existing;  // nothing: no file there yet
};

// Follows symbolic links one at a time to the name the last one gives. A relative
// link text is joined to the link's own directory without folding "..", so that the
// kernel resolves it as it does for an open, even where that directory is reached
// through a linked directory.
std::optional<SaveTarget> follow_links(std::filesystem::path path) {
  for (int followed = 0; followed <= kMaxLinksFollowed; ++followed) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
      if (errno == ENOENT) return SaveTarget{std::move(path), std::nullopt};
      return std::nullopt;
    }
    if (!S_ISLNK(status.st_mode)) return SaveTarget{std::move(path), status};
    std::error_code error;
    std::filesystem::path link_text = std::filesystem::read_symlink(path, error);
    if (error || link_text.empty()) return std::nullopt;
    path = link_text.is_absolute() ? std::move(link_text) : path.parent_path() / link_text;
  }
  return std::nullopt;  // a loop, or a chain longer than the kernel would follow
}

// Whether this process may replace an existing file. The effective ids decide, as for
// an open: faccessat with AT_EACCESS, which also sees ACLs and read-only mounts. A
// process that may ignore permission bits (root, CAP_DAC_OVERRIDE) passes that check
// for any file, so a file without any write bit also counts as read-only: a user who
// runs `chmod a-w` on a state file means "leave it as it is", whoever the writer is.
// (The kernel draws the same line for root and execute bits.)
bool may_replace(const std::filesystem::path& path, const struct stat& status) {
  if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// Gives the new file the old one's owner, group and permission bits. Owner and group
// only where this process may set them (root; a member of the old group); the bits
// always (the temporary file is our own). The owner goes first: a change of owner
// can clear bits.
bool keep_owner_and_mode(int fd, const struct stat& old) {
  if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
    [[maybe_unused]] const bool kept = ::fchown(fd, old.st_uid, old.st_gid) == 0 ||
                                       ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
  }
  return ::fchmod(fd, old.st_mode & 0777) == 0;
}

// A writer killed between creating its temporary file and the rename leaves that
// file behind. Those of writers that no longer run are removed, so that they never
// pile up; a live writer's file (another copy of the program, or this one) stays.
void remove_abandoned_temporaries(const std::filesystem::path& directory, std::string_view file_name) {
  std::error_code error;
  std::filesystem::directory_iterator it(directory, error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const auto pid = temporary_file_writer(file_name, it->path().filename().native());
    if (!pid || *pid <= 0 || *pid == ::getpid()) continue;
    if (::kill(*pid, 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    std::filesystem::remove(it->path(), ignored);
  }
}

}  // namespace

std::string temporary_file_name(std::string_view file_name, pid_t writer, std::uint64_t random_bits) {
  std::array<char, 17> hex{};
  std::snprintf(hex.data(), hex.size(), "%016llx", static_cast<unsigned long long>(random_bits));
  std::string name = ".";
  name.append(file_name);
  name += "." + std::to_string(writer) + "." + hex.data() + ".tmp";
  return name;
}

// Reads back what temporary_file_name writes, and the decimal random part that
// earlier versions of the program wrote (up to 20 digits).
std::optional<pid_t> temporary_file_writer(std::string_view file_name, std::string_view candidate) {
  constexpr std::string_view kSuffix = ".tmp";
  if (candidate.size() < 1 + file_name.size() + 1 + kSuffix.size() || candidate[0] != '.' ||
      candidate.substr(1, file_name.size()) != file_name || candidate[1 + file_name.size()] != '.' ||
      !candidate.ends_with(kSuffix)) {
    return std::nullopt;
  }
  candidate.remove_prefix(1 + file_name.size() + 1);
  candidate.remove_suffix(kSuffix.size());
  const std::size_t dot = candidate.find('.');
  if (dot == 0 || dot == std::string_view::npos || dot > 9) return std::nullopt;
  const std::string_view random_part = candidate.substr(dot + 1);
  if (random_part.empty() || random_part.size() > 20) return std::nullopt;
  for (const char c : random_part) {
    if (!is_lower_hex_digit(c)) return std::nullopt;
  }
  pid_t pid = 0;
  for (const char c : candidate.substr(0, dot)) {
    if (!is_digit(c)) return std::nullopt;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path, std::size_t max_bytes) {
  // O_NONBLOCK so that opening a FIFO put in the file's place cannot hang.
  FileDescriptor fd(open_retrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid()) return std::nullopt;
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  if (status.st_size < 0 || static_cast<std::size_t>(status.st_size) > max_bytes) return std::nullopt;

  std::string content;
  content.reserve(static_cast<std::size_t>(status.st_size));
  std::array<char, 65536> buffer{};
  for (;;) {
    ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) break;
    // The file may grow while it is read; the bound holds for what is read.
    if (content.size() + static_cast<std::size_t>(got) > max_bytes) return std::nullopt;
    content.append(buffer.data(), static_cast<std::size_t>(got));
  }
  return content;
}

bool replace_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
  const auto target = follow_links(path);
  if (!target) return false;
  if (target->existing && !may_replace(target->path, *target->existing)) return false;
  const std::filesystem::path directory_path =
      target->path.has_parent_path() ? target->path.parent_path() : std::filesystem::path(".");
  const std::string file_name = target->path.filename().string();
  if (file_name.empty()) return false;  // a link whose text ends in "/"

  // While it is written, the new file is ours alone when it will take an existing
  // file's bits (which may be narrower than the umask's); a new state file is
  // created as the umask says.
  const mode_t creation_mode = target->existing ? 0600 : 0666;
  std::filesystem::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temporary = directory_path / temporary_file_name(file_name, ::getpid(), random_bits());
    fd = open_retrying(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, creation_mode);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  FileDescriptor file(fd);

  bool written = (!target->existing || keep_owner_and_mode(file.get(), *target->existing)) &&
                 write_all(file.get(), bytes) && sync_retrying(file.get());
  written = file.close() && written;
  if (!written || std::rename(temporary.c_str(), target->path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }

  // Make the rename itself durable; the new content is in place either way.
  FileDescriptor directory(open_retrying(directory_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.valid()) sync_retrying(directory.get());
  remove_abandoned_temporaries(directory_path, file_name);
  return true;
}

}  // namespace corvan::prefs
