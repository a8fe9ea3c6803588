#include "platform/gtk/app/startup_urls.h"

#include "url/url.h"

namespace corvan::gtk {

std::vector<std::string> startup_urls(std::span<const std::string> arguments,
                                      std::string_view scheme) {
  std::vector<std::string> urls;
  if (arguments.empty()) return urls;
  for (const auto& argument : arguments.subspan(1)) {
    const auto parsed = url::parse(argument);
    // The parser lower-cases the scheme, so "CORVAN://..." counts as well.
    if (parsed && parsed->scheme() == scheme) urls.push_back(argument);
  }
  return urls;
}

}  // namespace corvan::gtk
