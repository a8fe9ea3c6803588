#include "prefs/main_window.h"

#include <algorithm>
#include <cmath>

#include "host/work_areas.h"
#include "prefs/app_icon.h"
#include "prefs/state_files.h"

namespace corvan::prefs {
namespace {

std::optional<double> number_member(const json::Json& object, std::string_view name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  const double value = it->get<double>();
  return std::isfinite(value) ? std::optional(value) : std::nullopt;
}

// The saved member when it holds a size to open at; anything else counts as none.
const json::Json* usable_member(const json::Json& prefs) {
  if (!prefs.is_object()) return nullptr;
  auto it = prefs.find(kMainWindowMember);
  if (it == prefs.end() || !it->is_object()) return nullptr;
  if (!number_member(*it, "w") || !number_member(*it, "h")) return nullptr;
  return &*it;
}

// How far a window the host centred may lie from the exact middle: the host rounds,
// and the window manager can report a frame a pixel off while it places it.
constexpr double kCentringSlack = 2;

// The window a first start opens: the configured size, centred on a work area (as
// the host centres it, by its inner size) or at a place the host cannot tell.
bool is_first_start_window(const MainWindowGeometry& now, const WindowDefinition& configured,
                           std::span<const host::LogicalRect> work_areas) {
  if (now.maximized || !now.w || !now.h) return false;
  if (std::abs(*now.w - configured.width) >= 0.5 || std::abs(*now.h - configured.height) >= 0.5) {
    return false;
  }
  if (!now.x || !now.y || work_areas.empty()) return true;
  return std::any_of(work_areas.begin(), work_areas.end(), [&](const host::LogicalRect& area) {
    return std::abs(*now.x - (area.x + (area.width - *now.w) / 2)) <= kCentringSlack &&
           std::abs(*now.y - (area.y + (area.height - *now.h) / 2)) <= kCentringSlack;
  });
}

}  // namespace

host::WindowOptions restored_main_window(host::WindowOptions configured, const json::Json& prefs,
                                         std::span<const host::LogicalRect> work_areas) {
  const json::Json* member = usable_member(prefs);
  if (member == nullptr) return configured;
  host::WindowOptions options = std::move(configured);
  options.width = std::max(*number_member(*member, "w"), options.min_width);
  options.height = std::max(*number_member(*member, "h"), options.min_height);
  const auto x = number_member(*member, "x");
  const auto y = number_member(*member, "y");
  if (x && y &&
      host::shown_on_some_work_area(host::LogicalRect{*x, *y, options.width, options.height},
                                    work_areas)) {
    options.position = host::LogicalPoint{*x, *y};
  }
  auto maximized = member->find("maximized");
  options.maximized = maximized != member->end() && maximized->is_boolean() && maximized->get<bool>();
  return options;
}

bool store_main_window(json::Json& prefs, const MainWindowGeometry& now,
                       const WindowDefinition& configured,
                       std::span<const host::LogicalRect> work_areas) {
  const json::Json* member = usable_member(prefs);
  json::Json next = member != nullptr ? *member : json::Json::object();
  if (now.maximized) {
    // The size and place before maximizing stay; with none saved, that was the
    // first start's window.
    if (member == nullptr) {
      next["w"] = configured.width;
      next["h"] = configured.height;
    }
    next["maximized"] = true;
  } else {
    if (member == nullptr && is_first_start_window(now, configured, work_areas)) return false;
    if (now.x && now.y) {
      next["x"] = *now.x;
      next["y"] = *now.y;
    }
    if (now.w && now.h) {
      next["w"] = *now.w;
      next["h"] = *now.h;
    } else if (member == nullptr) {
      return false;  // nothing to open at yet
    }
    next.erase("maximized");
  }
  if (member != nullptr && *member == next) return false;
  prefs[std::string(kMainWindowMember)] = std::move(next);
  return true;
}

void MainWindowMemory::note_normal(const MainWindowGeometry& now, Clock::time_point at) {
  const auto same = [](const MainWindowGeometry& a, const MainWindowGeometry& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
  };
  if (!first_) first_ = now;
  if (latest_ && same(*latest_, now)) return;
  if (latest_ && at - latest_at_ >= kSettled) settled_ = latest_;
  latest_ = now;
  latest_at_ = at;
}

bool MainWindowMemory::is_first_placement(const MainWindowGeometry& now) const {
  return first_ && first_->x == now.x && first_->y == now.y && first_->w == now.w && first_->h == now.h;
}

std::optional<MainWindowGeometry> MainWindowMemory::before_maximizing(Clock::time_point at) const {
  if (!latest_ || at - latest_at_ >= kSettled) return std::nullopt;
  return settled_;
}

host::WindowOptions main_window_options(host::Host& host, StateWriter& writer,
                                        const AppConfig& config, host::WindowOptions configured) {
  const auto prefs = load_state_object(writer, config.bundle_id, kPrefsFile);
  if (!prefs || usable_member(*prefs) == nullptr) return configured;
  return restored_main_window(std::move(configured), *prefs, host.monitor_work_areas());
}

void save_main_window_geometry(host::Host& host, StateWriter& writer, const AppConfig& config,
                               MainWindowMemory& memory, const host::WindowEvent& event) {
  if (event.label != config.main_window.label) return;
  if (event.kind != host::WindowEventKind::moved && event.kind != host::WindowEventKind::resized &&
      event.kind != host::WindowEventKind::maximize_changed) {
    return;
  }
  // Read from the host before the writer's lock is taken.
  MainWindowGeometry now;
  now.maximized = host.maximized(event.label).value_or(false);
  double scale = host.scale_factor(event.label).value_or(1.0);
  if (!std::isfinite(scale) || scale <= 0) scale = 1.0;
  if (auto position = host.outer_position(event.label)) {
    now.x = position->x / scale;
    now.y = position->y / scale;
  }
  if (auto size = host.inner_size(event.label)) {
    now.w = size->width / scale;
    now.h = size->height / scale;
  }
  const auto at = MainWindowMemory::Clock::now();
  std::optional<MainWindowGeometry> before;
  if (now.maximized) {
    before = memory.before_maximizing(at);
  } else {
    memory.note_normal(now, at);
  }
  const auto work_areas = host.monitor_work_areas();
  const auto path = state_file_path(config.bundle_id, kPrefsFile);
  if (!path) return;
  // Where the window was first placed is no choice of the user's while the file holds
  // none yet: window managers place a centred window by its frame or by a work area
  // the program does not see (measured under openbox on Debian 13).
  const bool first_placement = !now.maximized && memory.is_first_placement(now);
  writer.update(*path, [&](json::Json& prefs) {
    if (first_placement && usable_member(prefs) == nullptr) return false;
    // Both run: the first puts back the geometry before maximizing, the second marks it.
    const bool restored = before && store_main_window(prefs, *before, config.main_window, work_areas);
    return store_main_window(prefs, now, config.main_window, work_areas) || restored;
  });
}

}  // namespace corvan::prefs
