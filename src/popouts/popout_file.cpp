#include "popouts/popout_file.h"

#include "prefs/state_files.h"

namespace corvan::popouts {

json::Json load_popout_map(std::string_view bundle_id) {
  auto map = prefs::load_state_object(bundle_id, kPopoutsFile);
  return map ? std::move(*map) : json::Json::object();
}

void save_popout_map(std::string_view bundle_id, const json::Json& map) {
  prefs::save_state_object(bundle_id, kPopoutsFile, map);
}

json::Json PopoutFile::load() const {
  std::lock_guard lock(mutex_);
  return load_popout_map(bundle_id_);
}

void PopoutFile::update(const std::function<bool(json::Json& map)>& change) {
  std::lock_guard lock(mutex_);
  json::Json map = load_popout_map(bundle_id_);
  if (change(map)) save_popout_map(bundle_id_, map);
}

}  // namespace corvan::popouts
