/*
 * Gives the pop-out code its access to the saved map through the shared StateWriter. Both kinds of
 * update go through update_locked, which holds the mutex while the change runs; the durable one
 * then waits on the ticket it gets back.
 */
#include "popouts/popout_file.h"

#include <utility>

#include "prefs/state_files.h"

namespace corvan::popouts {

json::Json load_popout_map(prefs::StateWriter& writer, std::string_view bundle_id) {
  auto map = prefs::load_state_object(writer, bundle_id, kPopoutsFile);
  return map ? std::move(*map) : json::Json::object();
}

// Takes no lock, so pairing it with load_popout_map can lose a change made in between.
void save_popout_map(prefs::StateWriter& writer, std::string_view bundle_id, json::Json map) {
  prefs::save_state_object(writer, bundle_id, kPopoutsFile, std::move(map));
}

json::Json PopoutFile::load() const {
  std::lock_guard lock(mutex_);
  return load_popout_map(writer_, bundle_id_);
}

bool PopoutFile::has_record(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto path = prefs::state_file_path(bundle_id_, kPopoutsFile);
  if (!path) return false;
  bool found = false;
  writer_.inspect(*path, [&](const json::Json* map) {
    if (map == nullptr) return;
    auto it = map->find(key);
    found = it != map->end() && it->is_object();
  });
  return found;
}

// The mutex is not recursive: a change that calls back into this PopoutFile would deadlock.
prefs::SaveTicket PopoutFile::update_locked(const std::function<bool(json::Json& map)>& change) {
  std::lock_guard lock(mutex_);
  // The path is worked out at each change, as at each load.
  auto path = prefs::state_file_path(bundle_id_, kPopoutsFile);
  if (!path) {
    json::Json map = json::Json::object();  // nowhere to save: the change only runs
    change(map);
    return {};
  }
  return writer_.update(*path, change);
}

void PopoutFile::update(const std::function<bool(json::Json& map)>& change) { update_locked(change); }

void PopoutFile::update_durably(const std::function<bool(json::Json& map)>& change) {
  // The argument is evaluated first, so the lock is already released when the wait begins.
  writer_.wait_written(update_locked(change), kDurableWaitBound);
}

}  // namespace corvan::popouts
