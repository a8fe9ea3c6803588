#pragma once
// The program's local page, looked up by path under its own local origin.

#include <optional>
#include <string>
#include <string_view>

#include "host/app_config.h"

namespace corvan::host {

struct LocalResource {
  std::string media_type;
  std::string body;
};

// "/index.html" gives the local page's HTML as "text/html"; other paths give nothing.
std::optional<LocalResource> local_page_lookup(const AppConfig& config, std::string_view path);

}  // namespace corvan::host
