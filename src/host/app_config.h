#pragma once
// The program's built-in configuration as a plain record. The values live in
// src/shell/config.cpp; the type lives here because the host is handed it whole.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace corvan {

struct WindowDefinition {
  std::string_view label;
  std::string_view url;  // an absolute address; the main window's is site origin + "/terminal"
  // No position: a configured window opens centred on the screen.
  std::string_view title;
  std::string_view user_agent;
  double width = 0;   // inner size, logical pixels
  double height = 0;
  double min_width = 0;
  double min_height = 0;
  bool create_at_startup = true;
};

// Who may call the program's commands. Patterns are globs where "*" matches any run.
// Remote pages may call when they lie on the site origin (AppConfig::site_origin):
// scheme, host and port equal, any path, query and fragment.
struct AccessPolicy {
  std::span<const std::string_view> commands;
  std::span<const std::string_view> window_patterns;
  // Pages served under the program's own local scheme may call.
  bool local_pages = true;
};

struct AppConfig {
  std::string_view product_name;
  std::string_view version;
  std::string_view bundle_id;
  std::string_view package_name;
  std::string_view package_description;
  std::string_view site_origin;  // scheme://host[:port], no path, no trailing slash
  std::string_view user_agent;
  WindowDefinition main_window;
  AccessPolicy policy;
  std::string_view deep_link_scheme;  // "corvan"
  std::string_view local_page_path;   // "/index.html"
  std::span<const std::uint8_t> local_page_brotli;  // dist/index.html, Brotli-compressed
  std::span<const std::uint8_t> window_icon_png;    // 32x32 RGBA, the light design
  std::span<const std::uint8_t> light_icon_png;     // 512x512 variant images
  std::span<const std::uint8_t> dark_icon_png;
  std::string_view minimum_macos_version;
};

}  // namespace corvan
