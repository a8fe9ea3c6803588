#pragma once
// The main window comes back as the user left it: its inner size, its place (the
// frame's top-left) and whether it was maximized, kept in prefs.json as the member
// "mainWindow" ({"h":770.0,"maximized":true,"w":1210.0,"x":80.0,"y":40.0}), beside
// the file's other members, which every change keeps. Logical pixels, as pop-out
// records have them. A maximized window keeps the size and place it had before, so
// that un-maximizing after a restart gives them back; full screen is never kept.
//
// A first start (no member) opens the configured window, centred; so does a member
// without a usable size. A saved place on no monitor's work area is dropped (the
// pop-outs' rule), and the configured minimum size holds.

#include <chrono>
#include <optional>
#include <span>
#include <string_view>

#include "host/app_config.h"
#include "host/host.h"
#include "json/json.h"
#include "prefs/state_writer.h"

namespace corvan::prefs {

inline constexpr std::string_view kMainWindowMember = "mainWindow";

// What the main window shows now, in logical pixels; a value the host could not
// read is missing (no window can read its place on Wayland).
struct MainWindowGeometry {
  std::optional<double> x;
  std::optional<double> y;
  std::optional<double> w;
  std::optional<double> h;
  bool maximized = false;
};

// The configured window's options as the saved member in `prefs` changes them.
host::WindowOptions restored_main_window(host::WindowOptions configured, const json::Json& prefs,
                                         std::span<const host::LogicalRect> work_areas);

// Puts the window's geometry into the member, keeping the member's other contents;
// false when the file needs no change. While maximized only "maximized" changes. With
// no member saved yet, the configured window centred on a work area is what the file
// already gives, so a start that nobody moves writes nothing.
bool store_main_window(json::Json& prefs, const MainWindowGeometry& now,
                       const WindowDefinition& configured,
                       std::span<const host::LogicalRect> work_areas);

// The main window's normal geometry as it was last reported, and as it was before
// that change when it had held for a while. Measured under openbox: maximizing can
// move the window to the work area's corner, and report that, before the window
// says it is maximized; the size and place to return to are then the ones before.
class MainWindowMemory {
 public:
  using Clock = std::chrono::steady_clock;
  // How long a geometry must have held to count as the user's, not a step of the
  // window manager's maximizing.
  static constexpr std::chrono::milliseconds kSettled{400};

  // Notes a normal (not maximized) geometry.
  void note_normal(const MainWindowGeometry& now, Clock::time_point at);
  // Whether `now` is where the host and the window manager first placed the window.
  bool is_first_placement(const MainWindowGeometry& now) const;
  // The normal geometry to keep when the window has just become maximized: the one
  // before the latest change when that change came just now; nothing otherwise.
  std::optional<MainWindowGeometry> before_maximizing(Clock::time_point at) const;

 private:
  std::optional<MainWindowGeometry> latest_;
  Clock::time_point latest_at_{};
  std::optional<MainWindowGeometry> settled_;
  std::optional<MainWindowGeometry> first_;
};

// The host's hook for the main window's options: reads prefs.json (saved but not yet
// written counts) and the monitors' work areas.
host::WindowOptions main_window_options(host::Host& host, StateWriter& writer,
                                        const AppConfig& config, host::WindowOptions configured);

// Called for every window event: after a move, a resize or a change of the maximized
// state of the main window, its geometry goes into prefs.json through the writer thread.
void save_main_window_geometry(host::Host& host, StateWriter& writer, const AppConfig& config,
                               MainWindowMemory& memory, const host::WindowEvent& event);

}  // namespace corvan::prefs
