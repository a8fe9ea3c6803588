/*
 * Carries out the pop-out commands, keeping a file of records in step with the host's windows. A
 * key leads to its record in the file and, through its label, to its window, so a record can stand
 * without an open window. Opening and closing change the file before the window; the on-top
 * setting goes the other way round.
 */
#include "popouts/popout_commands.h"

#include <vector>

#include "popouts/main_thread_call.h"
#include "popouts/popout_key.h"
#include "popouts/popout_page.h"

namespace corvan::popouts {

namespace {

json::Json member_or_null(const json::Json& record, std::string_view name) {
  auto it = record.find(name);
  return it == record.end() ? json::Json(nullptr) : *it;
}

}  // namespace

std::optional<std::string> open_popout(PopoutContext& context, const OpenRequest& request) {
  // Both checks come before the file is written, so a refused request leaves no record.
  if (!is_valid_popout_key(request.key)) return std::string(kBadKey);
  if (!popout_page_url(context.config.site_origin, request.path)) return std::string(kNotAPopoutPage);
  // Saved before any window is touched, so the record stays if the window fails.
  json::Json record = record_open_request(context.file, request);
  auto outcome = call_on_main<std::optional<std::string>>(
      context.host, [&context, key = request.key, record = std::move(record)] {
        return open_popout_window(context, key, record);
      });
  // Two layers of result: an empty outer one means the work gave no answer (never run, or it
  // threw), while the inner one is the window's own error text, or nullopt on success.
  if (!outcome) return std::string(kWindowUnreachable);
  return *outcome;
}

void close_popout(PopoutContext& context, std::string_view key) {
  // The file changes first, under the lock; the windows are destroyed after it is
  // released, because destroying one reports an event on this thread at once.
  std::vector<std::string> closing;
  if (key == "*") {
    context.file.update([&](json::Json& map) {
      // Keys are gathered before the map is emptied, as they could not be read afterwards. Only
      // windows with a record are reached this way.
      for (const auto& [saved_key, record] : map.items()) closing.push_back(saved_key);
      map = json::Json::object();
      return true;
    });
  } else {
    context.file.update([&](json::Json& map) {
      auto it = map.find(key);
      if (it != map.end()) map.erase(it);
      return true;
    });
    // Added even when no record was found, so a window that has lost its record still closes.
    closing.emplace_back(key);
  }
  for (const std::string& closing_key : closing) {
    const std::string label = popout_label(closing_key);
    if (context.host.has_window(label)) context.host.destroy(label);
  }
}

json::Json list_popouts(PopoutContext& context) {
  const json::Json map = context.file.load();
  json::Json items = json::Json::array();
  for (const auto& [key, record] : map.items()) {
    json::Json item = json::Json::object();
    item["key"] = key;
    item["onTop"] = member_or_null(record, "onTop");
    // Asked of the host at each call, not read from the record, which outlives a failed open.
    item["open"] = context.host.has_window(popout_label(key));
    item["path"] = member_or_null(record, "path");
    item["title"] = member_or_null(record, "title");
    items.push_back(std::move(item));
  }
  return items;
}

std::size_t restore_popouts(PopoutContext& context) { return restore_saved_popouts(context); }

std::optional<std::string> set_popout_on_top(PopoutContext& context, std::string_view key, bool on_top) {
  const std::string label = popout_label(key);
  if (!context.host.has_window(label)) return std::string(kNoSuchWindow);
  // An error returns before the record changes, so the file keeps the setting it had.
  if (auto error = context.host.set_always_on_top(label, on_top)) return error;
  record_on_top(context.file, key, on_top);
  return std::nullopt;
}

}  // namespace corvan::popouts
