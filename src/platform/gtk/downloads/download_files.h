#pragma once
// The files of a download in the download folder. A download is written under a
// temporary name that this program has created itself, and takes its final name
// only when it is complete, in one step that never replaces a file: an existing
// file is never overwritten, removed or truncated, also when other downloads (of
// this copy of the program or of any other program) take names at the same time.
// A complete download is never removed either: when it cannot take a name, it stays
// where it is.

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace corvan::gtk {

// Creates a new, empty file under a fresh temporary name for a download of
// `clean_name` in `folder` (which must exist), as the only one that could have made
// it (O_EXCL). Gives its path, or nothing when the folder takes no new file.
std::optional<std::string> create_temporary_download_file(const std::string& folder,
                                                          std::string_view clean_name);

// What one attempt to give a file a new name did.
struct Placement {
  enum Outcome {
    placed,  // the file has the new name, and no longer the old one
    taken,   // the new name was taken: nothing changed
    failed,  // nothing changed
  };
  Outcome outcome = failed;
  int error = 0;  // errno of a failure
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

// The highest number a taken name gets: " (9999)".
inline constexpr unsigned kMaxDownloadNumber = 9999;

// Where a complete download is kept, and why not under its clean name.
struct KeptDownload {
  enum Trouble {
    none,              // it has its clean name, or the first free numbered one
    every_name_taken,  // every numbered name up to " (9999)" was taken
    folder_refused,    // the folder took no new name (full, read-only, ...): see `error`
  };
  std::string name;  // its name in the folder now: a tagged name, or still the temporary one
  Trouble trouble = none;
  int error = 0;  // errno, for folder_refused
};

// Gives a complete temporary file its final name in `folder`: `clean_name`, or the
// first of "stem (1).ext", "stem (2).ext", ... that is free; when every one up to
// " (9999)" is taken, a free "stem (<8 hex digits>).ext". Never removes the file:
// when the folder refuses a new name, it keeps its temporary one. `place` is the way
// each candidate is tried.
KeptDownload give_download_its_name(const std::string& temporary, const std::string& folder,
                                    std::string_view clean_name,
                                    Placer place = &place_without_replacing);

// The temporary files of this copy's downloads, and the start-up sweep of those that
// an earlier copy left in the folder when it was killed, crashed, or its session
// ended. Only the program's own temporary names and the engine's intermediate files
// beside them are touched (download_naming.h), never a file of another name:
// - an intermediate file holds a partial download: removed;
// - an empty temporary file never received its download: removed;
// - a temporary file that holds bytes is a complete download (the engine fills it
//   only by renaming a complete intermediate file over it) that did not take its
//   name: it stays.
// The sweep may run on another thread while downloads start: the files that this copy
// has made are never swept.
// A partial download is left only by a copy whose web engine ended with it (a session's
// end): killed alone, the program's network process removes a download's files itself
// (measured on WebKitGTK 2.50 and 2.52). GLib's temporary file with which the engine
// replaces the empty one (".goutputstream-XXXXXX", for milliseconds as a download
// starts) is not one of this program's names, and is left alone.
class TemporaryDownloadFiles {
 public:
  // As create_temporary_download_file; any thread.
  std::optional<std::string> create(const std::string& folder, std::string_view clean_name);
  // Removes the leftovers of earlier copies from `folder`; gives their names. Once;
  // any thread.
  std::vector<std::string> sweep(const std::string& folder);

 private:
  std::mutex mutex_;
  bool swept_ = false;
  std::set<std::string> own_;  // paths of the temporary files made before the sweep ended
};

}  // namespace corvan::gtk
