/*
 * Turns window events into edits of the saved records. The label gives the key, the event's kind
 * picks the edit, and the values to store are asked of the host. A move, resize or zoom for a key
 * without a record saves nothing, so one that arrives after a close request cannot bring the
 * record back.
 */
#include "popouts/popout_events.h"

#include <cmath>
#include <string>

#include "popouts/popout_key.h"
#include "popouts/popout_records.h"

namespace corvan::popouts {

namespace {

void store_geometry(PopoutContext& context, const std::string& label, std::string_view key) {
  if (!has_popout_record(context.file, key)) return;
  // The host is asked outside the file's lock; record_geometry checks again that
  // the record is still there before it writes.
  host::Host& host = context.host;
  double scale = host.scale_factor(label).value_or(1.0);
  if (!std::isfinite(scale) || scale <= 0) scale = 1.0;  // never divide into inf or NaN
  Geometry geometry;
  // A query that fails leaves its pair unset, and the stored pair then stays. At scale 2, an inner
  // width of 1040 is stored as 520.
  if (auto position = host.outer_position(label)) {
    geometry.x = position->x / scale;
    geometry.y = position->y / scale;
  }
  if (auto size = host.inner_size(label)) {
    geometry.w = size->width / scale;
    geometry.h = size->height / scale;
  }
  record_geometry(context.file, key, geometry);
}

}  // namespace

void on_popout_window_event(PopoutContext& context, const host::WindowEvent& event) {
  auto key = popout_key_of_label(event.label);
  if (!key) return;
  switch (event.kind) {
    case host::WindowEventKind::moved:
    case host::WindowEventKind::resized:
      store_geometry(context, event.label, *key);
      break;
    case host::WindowEventKind::close_requested:
      forget_popout(context.file, *key);
      break;
    case host::WindowEventKind::zoomed:
      if (auto factor = context.host.zoom(event.label)) record_zoom(context.file, *key, *factor);
      break;
    // A window destroyed without a close request keeps its record, so restore_saved_popouts can
    // open it again.
    case host::WindowEventKind::destroyed:
    case host::WindowEventKind::maximize_changed:
    case host::WindowEventKind::other:
      break;
  }
}

}  // namespace corvan::popouts
