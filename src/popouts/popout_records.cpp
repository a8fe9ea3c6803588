/*
 * Each change here is a callback that PopoutFile runs on the loaded map under its lock, and the
 * callback's return value decides whether the map is saved. Edits of an existing record reach it
 * through record_in, which treats a value that is not an object as no record.
 */
#include "popouts/popout_records.h"

#include "prefs/page_zoom.h"

namespace corvan::popouts {

namespace {

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The pointer refers into the map, so it must not be kept beyond the callback.
json::Json* record_in(json::Json& map, std::string_view key) {
  auto it = map.find(key);
  if (it == map.end() || !it->is_object()) return nullptr;
  return &*it;
}

}  // namespace

// The result is a view into the argument. For 121 two-byte characters it covers the first 240
// bytes.
std::string_view cut_title(std::string_view title) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < title.size(); ++i) {
    // Each character starts with a byte that is not a continuation byte; the cut
    // falls before the 121st such byte, so it never splits a sequence.
    if (!is_continuation_byte(title[i]) && ++characters > kMaxTitleCharacters) {
      return title.substr(0, i);
    }
  }
  return title;
}

json::Json record_open_request(PopoutFile& file, const OpenRequest& request) {
  json::Json record = json::Json::object();
  file.update_durably([&](json::Json& map) {
    // Starting from the old record keeps its position, zoom and unknown members.
    if (const json::Json* old = record_in(map, request.key)) record = *old;
    record["path"] = request.path;
    record["title"] = std::string(cut_title(request.title));
    // "w" alone decides for both sizes. A first request with w 600 and no h stores 600 by 380; a
    // later one with w 900 changes neither.
    if (!record.contains("w")) {
      record["w"] = request.w.value_or(kDefaultWidth);
      record["h"] = request.h.value_or(kDefaultHeight);
    }
    if (request.on_top) record["onTop"] = *request.on_top;
    map[request.key] = record;
    return true;
  });
  return record;
}

void record_geometry(PopoutFile& file, std::string_view key, const Geometry& geometry) {
  file.update([&](json::Json& map) {
    json::Json* record = record_in(map, key);
    if (record == nullptr) return false;
    if (geometry.x) (*record)["x"] = *geometry.x;
    if (geometry.y) (*record)["y"] = *geometry.y;
    if (geometry.w) (*record)["w"] = *geometry.w;
    if (geometry.h) (*record)["h"] = *geometry.h;
    return true;
  });
}

void record_zoom(PopoutFile& file, std::string_view key, double factor) {
  file.update([&](json::Json& map) {
    json::Json* record = record_in(map, key);
    // The null test must come first, as store_zoom needs a record; its result then decides whether
    // to save.
    return record != nullptr && prefs::store_zoom(*record, kZoomMember, factor);
  });
}

void record_on_top(PopoutFile& file, std::string_view key, bool on_top) {
  file.update([&](json::Json& map) {
    if (json::Json* record = record_in(map, key)) (*record)["onTop"] = on_top;
    return true;
  });
}

void forget_popout(PopoutFile& file, std::string_view key) {
  file.update([&](json::Json& map) {
    // Erases whatever value the key has, even one that record_in would not accept.
    auto it = map.find(key);
    if (it != map.end()) map.erase(it);
    return true;
  });
}

void forget_all_popouts(PopoutFile& file) {
  file.update([](json::Json& map) {
    map = json::Json::object();
    return true;
  });
}

bool has_popout_record(const PopoutFile& file, std::string_view key) { return file.has_record(key); }

}  // namespace corvan::popouts
