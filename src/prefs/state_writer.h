#pragma once
// One thread that writes the state files, so that no caller waits on the disk.
//
// A save hands the file's new content (a JSON object) to the writer and returns at
// once. Saves that arrive while a write of the same file is under way coalesce: the
// writer then writes the newest content once, so the number of writes follows the
// disk's speed, not the number of saves. Until a save is on disk, loads of that file
// give the saved content; with nothing pending they read the file, which stays the
// source of truth. A failed write is dropped (the file keeps its old content) and
// never holds up later saves. The destructor writes what is pending, within a bound.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "json/json.h"

namespace corvan::prefs {

// How the writer reaches the disk; tests put a slow or failing disk in its place.
struct StateDisk {
  // The file's whole text, or nothing when there is none that can be read.
  std::function<std::optional<std::string>(const std::filesystem::path&)> read;
  // Makes `bytes` the file's whole content, old or new after any crash; false on failure.
  std::function<bool(const std::filesystem::path&, std::string_view)> write;
};

// The real disk: read_whole_file and, after creating the directory, replace_file_atomically.
StateDisk real_state_disk();

// How long a normal end waits for pending writes: a hung disk must not hold the exit.
inline constexpr std::chrono::milliseconds kExitFlushBound{2000};

// A save's place among the saves of its file; number 0 stands for no save.
struct SaveTicket {
  std::filesystem::path path;
  std::uint64_t number = 0;
};

class StateWriter {
 public:
  explicit StateWriter(StateDisk disk, std::chrono::milliseconds exit_bound = kExitFlushBound);
  // Writes what is pending, waiting at most the exit bound; a write that is still
  // under way then is left to finish on its own (the thread is detached).
  ~StateWriter();
  StateWriter(const StateWriter&) = delete;
  StateWriter& operator=(const StateWriter&) = delete;

  // The file's newest object: the pending content, else the file's, or nothing when
  // the file is missing, unreadable, not strict JSON or not an object.
  std::optional<json::Json> load(const std::filesystem::path& path);

  // Lets `look` see the file's newest object (null when there is none) without a
  // copy. It runs under the writer's lock: it must not block or keep the pointer.
  void inspect(const std::filesystem::path& path, const std::function<void(const json::Json*)>& look);

  // Makes `object` the file's new content; written later by the writer thread.
  SaveTicket save(const std::filesystem::path& path, json::Json object);

  // Lets `change` edit the newest object (an empty object when there is none) and
  // saves it when `change` returns true, with no other save of the file in between.
  // `change` runs under the writer's lock: it must not block, and it returns false
  // only when it changed nothing. The ticket's number is 0 when nothing was saved.
  SaveTicket update(const std::filesystem::path& path, const std::function<bool(json::Json&)>& change);

  // Waits until the ticket's save (or a newer one of its file) has been written or
  // has failed, at most `bound`; true when it has. Never call it on a thread that
  // must not wait on the disk.
  bool wait_written(const SaveTicket& ticket, std::chrono::milliseconds bound);

  // Waits until nothing is pending, at most `bound`; true when nothing is.
  bool flush(std::chrono::milliseconds bound);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
  std::chrono::milliseconds exit_bound_;
};

}  // namespace corvan::prefs
