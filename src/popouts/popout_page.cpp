/*
 * Builds the page URL in two stages: length and prefix tests on the raw text, then a parse of
 * origin plus path, whose origin must equal that of the site.
 */
#include "popouts/popout_page.h"

#include <string>

namespace corvan::popouts {

std::optional<url::Url> popout_page_url(std::string_view site_origin, std::string_view path) {
  if (path.size() < kPopoutPathPrefix.size() || path.size() > kMaxPopoutPathBytes ||
      !path.starts_with(kPopoutPathPrefix)) {
    return std::nullopt;
  }
  std::string text(site_origin);
  text += path;
  auto page = url::parse(text);
  if (!page) return std::nullopt;
  auto site = url::parse(site_origin);
  if (!site) return std::nullopt;
  if (!url::same_origin(url::origin_of(*page), url::origin_of(*site))) return std::nullopt;
  return page;
}

}  // namespace corvan::popouts
