#pragma once
// Sign-in hand-off: a "corvan" URL becomes the site's /auth/desktop address with
// only the vetted "code" and "next" parameters, loaded in the main window.

#include <optional>
#include <string>
#include <string_view>

#include "host/app_config.h"
#include "host/host.h"

namespace corvan::deeplink {

inline constexpr std::string_view kScheme = "corvan";
inline constexpr std::string_view kNewUrlEvent = "deep-link://new-url";
inline constexpr std::string_view kMainLabel = "main";
inline constexpr std::size_t kMaxCodeBytes = 80;
inline constexpr std::size_t kMaxNextBytes = 300;
inline constexpr std::string_view kNextPrefix = "/terminal";

// The auth hand-off address for an incoming URL, or nothing when the text is not
// an absolute URL of the scheme "corvan" (or the site origin does not parse).
std::optional<std::string> auth_handoff_address(std::string_view site_origin,
                                                std::string_view incoming_url);

// Builds the address and asks the host, on its main thread and in order, to load it
// in the main window, un-minimise and focus that window. Silent on every failure.
// Callable from any thread.
void handle_deep_link(host::Host& host, const AppConfig& config, std::string_view incoming_url);

// The listener of "deep-link://new-url": a JSON array of absolute URL strings,
// handled in order, or (anything else) ignored whole.
void on_deep_link_notification(host::Host& host, const AppConfig& config, std::string_view payload);

// The URLs the program was started with, each handed to handle_deep_link.
void handle_startup_deep_links(host::Host& host, const AppConfig& config);

}  // namespace corvan::deeplink
