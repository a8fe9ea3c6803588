#pragma once
// Which page paths a pop-out may show, and the address it then loads.

#include <optional>
#include <string_view>

#include "url/url.h"

namespace corvan::popouts {

inline constexpr std::string_view kPopoutPathPrefix = "/terminal/popout";
inline constexpr std::size_t kMaxPopoutPathBytes = 600;
inline constexpr std::string_view kNotAPopoutPage = "only Rizarodu pop-out pages can be opened";

// The page URL of a pop-out page path: 16 to 600 bytes starting with
// "/terminal/popout", which appended to the site origin parses as an absolute URL
// of that same origin. Nothing for any other path.
std::optional<url::Url> popout_page_url(std::string_view site_origin, std::string_view path);

}  // namespace corvan::popouts
