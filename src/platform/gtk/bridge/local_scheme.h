#pragma once
// The program's own URI scheme, under which its local page is served from the
// binary. Never the deep-link scheme: that one belongs to the operating system's
// hand-over of sign-in URLs.

#include <string_view>

#include <webkit2/webkit2.h>

#include "host/app_config.h"

namespace corvan::gtk {

inline constexpr std::string_view kLocalScheme = "corvan-app";

// The address of the local page, e.g. "corvan-app://localhost/index.html".
std::string local_page_address(const AppConfig& config);

// Registers the scheme on the context (served by local_page_lookup) and with the
// security manager as secure (a secure context for the page) and local (remote
// pages may neither load nor link to it). The config must outlive the context.
void register_local_scheme(WebKitWebContext* context, const AppConfig& config);

}  // namespace corvan::gtk
