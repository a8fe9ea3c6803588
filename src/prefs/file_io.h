#pragma once
// Whole-file reading and crash-safe whole-file replacement, for the state files.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvan::prefs {

// The whole content of a regular file, or nothing when it is missing, cannot be
// read, is not a regular file (a FIFO would block) or is larger than `max_bytes`.
// A symbolic link is followed.
std::optional<std::string> read_whole_file(const std::filesystem::path& path, std::size_t max_bytes);

// Makes `bytes` the file's whole content so that, whatever happens (a crash, a full
// disk), the file holds either its old content or the new one, never a mixture:
// the bytes go to a new file beside it, are flushed to disk, and the new file is
// renamed over the old one. The directory must exist. Never throws.
//
// - A symbolic link (or a chain of them) is followed: the link stays and the file it
//   ends at is replaced, in that file's own directory. A link that points nowhere is
//   written where it points when that directory exists. A loop fails.
// - An existing file that this process may not write fails the save and stays as it
//   is. A file with no write permission bit at all counts as read-only even for a
//   process that may ignore permission bits (root): the bits are the user's mark.
// - The new file keeps the old one's permission bits, and its owner and group where
//   this process has the right to set them; a new file gets 0666 reduced by the umask.
// On failure the temporary file is removed and the old file is left as it was.
bool replace_file_atomically(const std::filesystem::path& path, std::string_view bytes);

// The temporary files of a save are named ".<file name>.<pid>.<16 hex digits>.tmp"
// in the replaced file's directory. A save removes the temporary files of that name
// whose writer process no longer runs (one killed in the middle of a save), so the
// name is read back by other copies of the program as well.
std::string temporary_file_name(std::string_view file_name, pid_t writer, std::uint64_t random_bits);

// The writer's process id in a temporary file name of `file_name`, or nothing when
// `candidate` is not such a name.
std::optional<pid_t> temporary_file_writer(std::string_view file_name, std::string_view candidate);

}  // namespace corvan::prefs
