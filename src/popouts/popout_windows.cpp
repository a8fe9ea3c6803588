/*
 * Turns saved records into windows. open_popout_window looks for an existing window first and
 * otherwise checks the path, gathers the work areas and has popout_window_options translate the
 * record for the host. Restoring runs the same steps for each valid key of a loaded copy of the
 * map. Members of an unexpected JSON type count as absent, so a damaged record falls back to
 * defaults, except for its path, which must be valid.
 */
#include "popouts/popout_windows.h"

#include <algorithm>

#include "host/work_areas.h"
#include "popouts/popout_key.h"
#include "popouts/popout_page.h"
#include "popouts/popout_records.h"
#include "prefs/page_zoom.h"

namespace corvan::popouts {

namespace {

std::optional<double> number_member(const json::Json& record, std::string_view name) {
  auto it = record.find(name);
  if (it == record.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

}  // namespace

host::WindowOptions popout_window_options(const AppConfig& config, std::string_view key,
                                          const json::Json& record, std::string_view page_url,
                                          const std::vector<host::LogicalRect>& work_areas) {
  host::WindowOptions options;
  options.label = popout_label(key);
  options.url = page_url;
  auto title = record.find("title");
  options.title = title != record.end() && title->is_string() ? title->get<std::string>()
                                                               : std::string(config.product_name);
  auto w = number_member(record, "w");
  auto h = number_member(record, "h");
  // A saved width of 200 becomes 320, while a missing one becomes 520.
  options.width = w ? std::max(*w, kMinWidth) : kDefaultWidth;
  options.height = h ? std::max(*h, kMinHeight) : kDefaultHeight;
  options.min_width = kMinWidth;
  options.min_height = kMinHeight;
  options.resizable = true;
  auto on_top = record.find("onTop");
  options.always_on_top = on_top != record.end() && on_top->is_boolean() && on_top->get<bool>();
  auto x = number_member(record, "x");
  auto y = number_member(record, "y");
  // Needs both coordinates, and tests the rectangle with the adjusted size, which is the one the
  // window will have.
  if (x && y &&
      host::shown_on_some_work_area(host::LogicalRect{*x, *y, options.width, options.height},
                                    work_areas)) {
    options.position = host::LogicalPoint{*x, *y};
  }
  options.transparent_titlebar = true;
  options.user_agent = config.user_agent;
  options.zoom = prefs::saved_zoom(record, kZoomMember);
  return options;
}

std::optional<std::string> open_popout_window(PopoutContext& context, std::string_view key,
                                              const json::Json& record) {
  host::Host& host = context.host;
  const std::string label = popout_label(key);
  // An existing window is neither reloaded nor resized, so a new path or size in the record has no
  // effect on it here.
  if (host.has_window(label)) {
    host.unminimize(label);
    host.focus(label);
    return std::nullopt;
  }
  auto path = record.find("path");
  // A missing path becomes empty text, which popout_page_url rejects for its length.
  const std::string path_text = path != record.end() && path->is_string() ? path->get<std::string>() : "";
  auto page = popout_page_url(context.config.site_origin, path_text);
  if (!page) return std::string(kNotAPopoutPage);

  // Without a full position there is nothing to test, so the host is not asked for its monitors.
  const bool positioned = number_member(record, "x") && number_member(record, "y");
  const std::vector<host::LogicalRect> work_areas =
      positioned ? host.monitor_work_areas() : std::vector<host::LogicalRect>{};
  return host.create_window(
      popout_window_options(context.config, key, record, std::string(page->href()), work_areas));
}

std::size_t restore_saved_popouts(PopoutContext& context) {
  // load releases the lock before any window is created, so events delivered during creation can
  // update the file without disturbing this loop.
  const json::Json map = context.file.load();
  std::size_t opened = 0;
  for (const auto& [key, record] : map.items()) {
    if (!is_valid_popout_key(key)) continue;
    try {
      // An empty result means success; an error text is dropped and not counted.
      if (!open_popout_window(context, key, record)) ++opened;
    } catch (...) {
      // One window's failure, whatever its kind, does not keep the others shut.
    }
  }
  return opened;
}

}  // namespace corvan::popouts
