#pragma once
// The files of a download in the download folder. A download is written under a
// temporary name that this program has created itself, and takes its final name
// only when it is complete, in one step that never replaces a file: an existing
// file is never overwritten, removed or truncated, also when other downloads (of
// this copy of the program or of any other program) take names at the same time.

#include <optional>
#include <string>
#include <string_view>

namespace corvan::gtk {

// Creates a new, empty file under a fresh temporary name for a download of
// `clean_name` in `folder` (which must exist), as the only one that could have made
// it (O_EXCL). Gives its path, or nothing when the folder takes no new file.
std::optional<std::string> create_temporary_download_file(const std::string& folder,
                                                          std::string_view clean_name);

enum class Placement {
  placed,  // the file has the new name, and no longer the old one
  taken,   // the new name was taken: nothing changed
  failed,  // nothing changed
};

// Gives the file at `from` the name `to` (in the same folder) unless `to` exists,
// in one step: renameat2 with RENAME_NOREPLACE where the file system has it, else
// a hard link and the removal of the old name, else place_by_reservation.
Placement place_without_replacing(const std::string& from, const std::string& to);

// The second way: a hard link, then the removal of the old name.
Placement place_by_link(const std::string& from, const std::string& to);

// The last resort, for file systems with neither (FAT): creates `to` empty with
// O_EXCL, then renames `from` over that file of its own.
Placement place_by_reservation(const std::string& from, const std::string& to);

using Placer = Placement (*)(const std::string& from, const std::string& to);

// Gives a complete temporary file its final name in `folder`: `clean_name`, or the
// first of "stem (1).ext", "stem (2).ext", ... that is free. Gives the name, or
// nothing (the temporary file then stays as it was) when the folder takes no new
// name or every candidate up to " (9999)" is taken. `place` is the way each
// candidate is tried.
std::optional<std::string> give_download_its_name(const std::string& temporary,
                                                  const std::string& folder,
                                                  std::string_view clean_name,
                                                  Placer place = &place_without_replacing);

}  // namespace corvan::gtk
