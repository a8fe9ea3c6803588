#include "site_routes.h"

#include <algorithm>
#include <array>
#include <utility>

namespace corvan::demo_site {
namespace {

constexpr std::size_t max_name_length = 64;

bool is_plain_name(std::string_view name) {
  return !name.empty() && name.size() <= max_name_length &&
         std::ranges::all_of(name, [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
         });
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 7> media_types{{
    {".html", "text/html; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".json", "application/json"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".ico", "image/x-icon"},
}};

std::optional<std::string_view> extension_of(std::string_view file_name) {
  const auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  return file_name.substr(dot);
}

bool is_asset_name(std::string_view file_name) {
  const auto extension = extension_of(file_name);
  if (!extension || *extension == ".html") return false;
  const bool known = std::ranges::any_of(
      media_types, [&](const auto& entry) { return entry.first == *extension; });
  return known && is_plain_name(file_name.substr(0, file_name.size() - extension->size()));
}

std::string_view without_trailing_slash(std::string_view path) {
  if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

std::optional<std::string> site_file_for(std::string_view request_path) {
  constexpr std::string_view assets_prefix = "/assets/";
  if (request_path.starts_with(assets_prefix)) {
    const auto name = request_path.substr(assets_prefix.size());
    if (!is_asset_name(name)) return std::nullopt;
    return "assets/" + std::string(name);
  }

  const auto path = without_trailing_slash(request_path);
  if (path == "/terminal") return "terminal.html";
  if (path == "/terminal/popout") return "popout/index.html";
  if (path == "/auth/desktop") return "auth-desktop.html";
  if (path == "/signin") return "signin.html";

  constexpr std::string_view popout_prefix = "/terminal/popout/";
  if (path.starts_with(popout_prefix)) {
    const auto name = path.substr(popout_prefix.size());
    if (!is_plain_name(name)) return std::nullopt;
    return "popout/" + std::string(name) + ".html";
  }
  return std::nullopt;
}

std::string_view content_type_for(std::string_view file_name) {
  const auto extension = extension_of(file_name);
  if (extension) {
    for (const auto& [known, type] : media_types) {
      if (known == *extension) return type;
    }
  }
  return "application/octet-stream";
}

}  // namespace corvan::demo_site
