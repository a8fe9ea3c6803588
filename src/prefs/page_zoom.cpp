/*
 * Carries a zoom factor between a JSON object, the host's window and the prefs file. At start-up
 * the saved factor goes from the writer to the host; later, a zoom event of the main window reads
 * the factor back from the host and stores it through the writer. Loading and storing share one
 * range test, so a stored factor reads back unchanged.
 */
#include "prefs/page_zoom.h"

#include <cmath>

#include "prefs/app_icon.h"
#include "prefs/state_files.h"

namespace corvan::prefs {

namespace {

bool is_kept_zoom(double factor) {
  return std::isfinite(factor) && factor >= host::kMinZoom && factor <= host::kMaxZoom;
}

// 100% as the host may report it after arithmetic on steps.
bool is_full_size(double factor) { return std::abs(factor - 1.0) < 1e-9; }

}  // namespace

double saved_zoom(const json::Json& object, std::string_view member) {
  if (!object.is_object()) return 1.0;
  auto it = object.find(member);
  if (it == object.end() || !it->is_number()) return 1.0;
  const double factor = it->get<double>();
  return is_kept_zoom(factor) ? factor : 1.0;
}

bool store_zoom(json::Json& object, std::string_view member, double factor) {
  if (is_full_size(factor) || !is_kept_zoom(factor)) {
    auto it = object.find(member);
    if (it == object.end()) return false;
    object.erase(it);
    return true;
  }
  auto it = object.find(member);
  // An integer member is replaced even when equal: a 2 in the file with factor 2.0 fails the float
  // test.
  if (it != object.end() && it->is_number_float() && it->get<double>() == factor) return false;
  object[std::string(member)] = factor;
  return true;
}

double read_main_zoom(StateWriter& writer, const AppConfig& config) {
  auto prefs = load_state_object(writer, config.bundle_id, kPrefsFile);
  return prefs ? saved_zoom(*prefs, kMainZoomMember) : 1.0;
}

void apply_main_zoom(host::Host& host, StateWriter& writer, const AppConfig& config) {
  const double factor = read_main_zoom(writer, config);
  if (!is_full_size(factor)) host.set_zoom(config.main_window.label, factor);
}

void on_main_window_event(host::Host& host, StateWriter& writer, const AppConfig& config,
                          const host::WindowEvent& event) {
  if (event.kind != host::WindowEventKind::zoomed || event.label != config.main_window.label) return;
  const auto factor = host.zoom(event.label);
  if (!factor) return;
  const auto path = state_file_path(config.bundle_id, kPrefsFile);
  if (!path) return;
  // The change runs under the writer's lock, so the zoom is read from the host beforehand;
  // returning false queues no write.
  writer.update(*path, [&](json::Json& prefs) { return store_zoom(prefs, kMainZoomMember, *factor); });
}

}  // namespace corvan::prefs
