#pragma once
// popouts.json: the pop-out map, one record per key, and the one lock that keeps
// load-change-save sequences of different threads from losing each other's changes.

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "json/json.h"

namespace corvan::popouts {

inline constexpr std::string_view kPopoutsFile = "popouts.json";

// The map as the file holds it; an empty object when nothing (valid) is saved.
json::Json load_popout_map(std::string_view bundle_id);
// Replaces the file with the map; a failed write is dropped.
void save_popout_map(std::string_view bundle_id, const json::Json& map);

// The program's one handle on popouts.json. Workers (open_popout) and the main
// thread (other commands, window events) change the file; each change is one
// load-change-save under the lock. The lock is never held while the host is called,
// because a host call may deliver a window event on the same thread, and never
// while waiting for the main thread, which may itself be waiting for the lock.
class PopoutFile {
 public:
  explicit PopoutFile(std::string bundle_id) : bundle_id_(std::move(bundle_id)) {}
  PopoutFile(const PopoutFile&) = delete;
  PopoutFile& operator=(const PopoutFile&) = delete;

  const std::string& bundle_id() const { return bundle_id_; }

  // The map as saved now.
  json::Json load() const;

  // Loads the map, lets `change` edit it, and saves it when `change` returns true,
  // all under the lock. `change` must not call the host.
  void update(const std::function<bool(json::Json& map)>& change);

 private:
  std::string bundle_id_;
  mutable std::mutex mutex_;
};

}  // namespace corvan::popouts
