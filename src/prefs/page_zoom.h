#pragma once
// The page zoom each window keeps: a factor from 0.5 to 3.0, 1.0 being 100%. A
// pop-out keeps it as the member "zoom" of its record (popouts/popout_records.h),
// the main window as the member "mainZoom" of prefs.json. 100% is stored as no
// member at all, so the files of users who never zoom stay as they were.

#include <string_view>

#include "host/app_config.h"
#include "host/host.h"
#include "json/json.h"
#include "prefs/state_writer.h"

namespace corvan::prefs {

inline constexpr std::string_view kMainZoomMember = "mainZoom";

// The zoom an object's member holds: 1.0 when it is missing, not a number, or
// outside host::kMinZoom..host::kMaxZoom (a file of an older version, or a damaged one).
double saved_zoom(const json::Json& object, std::string_view member);

// Stores `factor` as the member, or removes the member for 100% (or a factor that
// would not read back). False when the object already said so.
bool store_zoom(json::Json& object, std::string_view member, double factor);

// The main window's saved zoom, from prefs.json (saved but not yet written counts).
double read_main_zoom(StateWriter& writer, const AppConfig& config);

// At start-up: gives the main window its saved zoom; 100% needs no call.
void apply_main_zoom(host::Host& host, StateWriter& writer, const AppConfig& config);

// Called for every window event: when the main window's zoom changed, its new zoom
// goes into prefs.json through the writer thread, keeping the file's other members.
void on_main_window_event(host::Host& host, StateWriter& writer, const AppConfig& config,
                          const host::WindowEvent& event);

}  // namespace corvan::prefs
