#include "host_rules/link_policy.h"

#include "url/url.h"

namespace corvan::host_rules {
namespace {

bool same_origin(std::string_view a, std::string_view b) {
  const auto first = url::parse(a);
  const auto second = url::parse(b);
  if (!first || !second) return false;
  // Two opaque origins are never the same, so about:, data: and the like match nothing.
  return url::same_origin(url::origin_of(*first), url::origin_of(*second));
}

Route new_window_route(const NavigationRequest& request) {
  if (!request.user_gesture || request.posts_data) return Route::refuse;
  return is_web_address(request.target) ? Route::open_in_browser : Route::refuse;
}

Route same_window_route(const NavigationRequest& request, std::string_view site_origin) {
  // Only a link the user follows is the user's wish to leave; a redirect belongs to
  // the navigation before it, which already stayed.
  if (request.cause != NavigationCause::link_click || !request.user_gesture || request.redirect) {
    return Route::stay;
  }
  if (request.asks_new_window) return new_window_route(request);
  if (on_site(request.target, site_origin)) return Route::stay;
  if (!request.shown_page.empty() && same_origin(request.target, request.shown_page)) {
    return Route::stay;
  }
  return is_web_address(request.target) ? Route::open_in_browser : Route::refuse;
}

}  // namespace

bool on_site(std::string_view address, std::string_view site_origin) {
  return same_origin(address, site_origin);
}

bool is_web_address(std::string_view address) {
  const auto parsed = url::parse(address);
  return parsed && (parsed->scheme() == "http" || parsed->scheme() == "https");
}

Route route_of(const NavigationRequest& request, std::string_view site_origin) {
  return request.kind == RequestKind::new_window ? new_window_route(request)
                                                 : same_window_route(request, site_origin);
}

}  // namespace corvan::host_rules
