#pragma once
// The changes the program makes to pop-out records, each one load-change-save of
// popouts.json. Members the program does not know survive every change, and so do
// members of the map whose name is not a valid key or whose value is not an object.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "json/json.h"
#include "popouts/popout_file.h"

namespace corvan::popouts {

inline constexpr std::size_t kMaxTitleCharacters = 120;
inline constexpr double kDefaultWidth = 520;
inline constexpr double kDefaultHeight = 380;
inline constexpr std::string_view kZoomMember = "zoom";

// The first 120 Unicode scalar values of a UTF-8 text, never cut inside a sequence.
std::string_view cut_title(std::string_view title);

struct OpenRequest {
  std::string key;
  std::string path;
  std::string title;
  std::optional<double> w;
  std::optional<double> h;
  std::optional<bool> on_top;
};

// Creates or updates the record of a pop-out that a page opens, saves the map and
// gives the record as stored. A record that has "w" keeps its size. Waits until the
// record is on disk (at most kDurableWaitBound), so call it off the main thread.
json::Json record_open_request(PopoutFile& file, const OpenRequest& request);

struct Geometry {
  std::optional<double> x;
  std::optional<double> y;
  std::optional<double> w;
  std::optional<double> h;
};

// Sets the given members of an existing record and saves; without a record (an
// object under the key) nothing is saved.
void record_geometry(PopoutFile& file, std::string_view key, const Geometry& geometry);

// Stores the window's page zoom as "zoom" of an existing record, or removes the
// member for 100%; without a record, or with nothing to change, nothing is saved.
void record_zoom(PopoutFile& file, std::string_view key, double factor);

// Sets "onTop" of an existing record; saves the map in any case.
void record_on_top(PopoutFile& file, std::string_view key, bool on_top);

// Removes one record; saves the map in any case.
void forget_popout(PopoutFile& file, std::string_view key);

// Removes every record: the file holds {}.
void forget_all_popouts(PopoutFile& file);

// Whether the map holds an object under the key.
bool has_popout_record(const PopoutFile& file, std::string_view key);

}  // namespace corvan::popouts
