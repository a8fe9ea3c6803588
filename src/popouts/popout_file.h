#pragma once
// popouts.json: the pop-out map, one record per key, and the one lock that keeps
// load-change-save sequences of different threads from losing each other's changes.

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "json/json.h"
#include "prefs/state_writer.h"

namespace corvan::popouts {

inline constexpr std::string_view kPopoutsFile = "popouts.json";

// How long an open request waits for its record to reach the disk before its window
// opens all the same (a hung disk must not keep the window away for ever).
inline constexpr std::chrono::milliseconds kDurableWaitBound{2000};

// The map as last saved (written or still pending); an empty object when nothing
// (valid) is saved.
json::Json load_popout_map(prefs::StateWriter& writer, std::string_view bundle_id);
// Hands the map to the writer; a failed write is dropped.
void save_popout_map(prefs::StateWriter& writer, std::string_view bundle_id, json::Json map);

// The program's one handle on popouts.json. Workers (open_popout) and the main
// thread (other commands, window events) change the file; each change is one
// load-change-save under the lock. The lock is never held while the host is called,
// because a host call may deliver a window event on the same thread, and never
// while waiting for the main thread, which may itself be waiting for the lock, nor
// while waiting for the disk: the writer thread writes after the lock is released.
class PopoutFile {
 public:
  PopoutFile(std::string bundle_id, prefs::StateWriter& writer)
      : bundle_id_(std::move(bundle_id)), writer_(writer) {}
  PopoutFile(const PopoutFile&) = delete;
  PopoutFile& operator=(const PopoutFile&) = delete;

  const std::string& bundle_id() const { return bundle_id_; }

  // The map as saved now.
  json::Json load() const;

  // Whether the map holds an object under the key, without copying the map.
  bool has_record(std::string_view key) const;

  // Loads the map, lets `change` edit it, and saves it when `change` returns true,
  // all under the lock. `change` must not call the host, and returns false only when
  // it changed nothing.
  void update(const std::function<bool(json::Json& map)>& change);

  // The same, then waits (after releasing the lock) until the change is on disk or
  // its write failed, at most kDurableWaitBound. Never on the main thread.
  void update_durably(const std::function<bool(json::Json& map)>& change);

 private:
  prefs::SaveTicket update_locked(const std::function<bool(json::Json& map)>& change);

  std::string bundle_id_;
  prefs::StateWriter& writer_;
  mutable std::mutex mutex_;
};

}  // namespace corvan::popouts
