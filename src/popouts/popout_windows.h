#pragma once
// Pop-out windows: built from their records, brought forward, restored at start-up.
// Everything here runs on the main thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/app_config.h"
#include "host/host.h"
#include "json/json.h"
#include "popouts/popout_file.h"

namespace corvan::popouts {

inline constexpr double kMinWidth = 320;
inline constexpr double kMinHeight = 220;

// What the pop-out behaviours work with; all three outlive every call.
struct PopoutContext {
  const AppConfig& config;
  host::Host& host;
  PopoutFile& file;
};

// The options of a new window for the record, whose "path" gave `page_url`. A
// saved position that would put the window on no monitor's work area (when the host
// names any) is dropped, so the window comes up centred instead of out of sight.
host::WindowOptions popout_window_options(const AppConfig& config, std::string_view key,
                                          const json::Json& record, std::string_view page_url,
                                          const std::vector<host::LogicalRect>& work_areas);

// Brings the pop-out's window forward if it exists, else builds it from the record.
// Nothing on success, else the error text for the page.
std::optional<std::string> open_popout_window(PopoutContext& context, std::string_view key,
                                              const json::Json& record);

// Opens or brings forward the window of every saved record with a valid key, in
// key order; gives how many succeeded. Failures are dropped; nothing is saved.
std::size_t restore_saved_popouts(PopoutContext& context);

}  // namespace corvan::popouts
