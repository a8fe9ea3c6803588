#pragma once
// Whole-file reading and crash-safe whole-file replacement, for the state files.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvan::prefs {

// The whole content of a regular file, or nothing when it is missing, cannot be
// read, is not a regular file (a FIFO would block) or is larger than `max_bytes`.
std::optional<std::string> read_whole_file(const std::filesystem::path& path, std::size_t max_bytes);

// Makes `bytes` the file's whole content so that, whatever happens (a crash, a full
// disk), the file holds either its old content or the new one, never a mixture:
// the bytes go to a new file beside it (mode 0666 reduced by the umask), are flushed
// to disk, and the new file is renamed over the old one. The directory must exist.
// On failure the temporary file is removed and the old file is left as it was.
bool replace_file_atomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace corvan::prefs
