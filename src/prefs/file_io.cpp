#include "prefs/file_io.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>
#include <system_error>

namespace corvan::prefs {

namespace {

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

// A name that no other writer picks: the target's name, the process id and 64
// random bits. O_EXCL makes a clash fail instead of sharing a file.
std::filesystem::path temporary_name(const std::filesystem::path& path, std::mt19937_64& random) {
  std::string name = "." + path.filename().string() + "." + std::to_string(::getpid()) + "." +
                     std::to_string(random()) + ".tmp";
  return path.parent_path() / name;
}

// The process id inside a temporary name of `path` (".<name>.<pid>.<random>.tmp").
std::optional<pid_t> writer_of(const std::filesystem::path& path, std::string_view candidate) {
  const std::string prefix = "." + path.filename().string() + ".";
  if (!candidate.starts_with(prefix) || !candidate.ends_with(".tmp")) return std::nullopt;
  candidate.remove_prefix(prefix.size());
  const std::size_t dot = candidate.find('.');
  if (dot == 0 || dot == std::string_view::npos || dot > 9) return std::nullopt;
  pid_t pid = 0;
  for (const char c : candidate.substr(0, dot)) {
    if (c < '0' || c > '9') return std::nullopt;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

// A writer killed between creating its temporary file and the rename leaves that
// file behind. Those of writers that no longer run are removed, so that they never
// pile up; a live writer's file (another copy of the program, or this one) stays.
void remove_abandoned_temporaries(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::directory_iterator it(path.parent_path(), error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const auto pid = writer_of(path, it->path().filename().native());
    if (!pid || *pid <= 0 || *pid == ::getpid()) continue;
    if (::kill(*pid, 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    std::filesystem::remove(it->path(), ignored);
  }
}

}  // namespace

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
  std::random_device entropy;
  std::mt19937_64 random((static_cast<std::uint64_t>(entropy()) << 32) ^ entropy());

  std::filesystem::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temporary = temporary_name(path, random);
    fd = open_retrying(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  FileDescriptor file(fd);

  bool written = write_all(file.get(), bytes) && sync_retrying(file.get());
  written = file.close() && written;
  if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }

  // Make the rename itself durable; the new content is in place either way.
  FileDescriptor directory(
      open_retrying(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.valid()) sync_retrying(directory.get());
  remove_abandoned_temporaries(path);
  return true;
}

}  // namespace corvan::prefs
