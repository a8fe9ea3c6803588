/*
 * Works out who started a request from its headers and derives from that what a page or frame may
 * do. Classification comes first, with the Referer taking precedence over Sec-Fetch-Site; the
 * decisions about loading and downloading then build on the resulting starter. Evidence that is
 * missing or unreadable gives an unknown starter, which may not lead the window.
 */
#include "host_rules/frame_rules.h"

#include "host_rules/link_policy.h"
#include "url/url.h"

namespace corvan::host_rules {
namespace {

std::optional<url::Origin> origin_of(std::string_view address) {
  const auto parsed = url::parse(address);
  if (!parsed) return std::nullopt;
  return url::origin_of(*parsed);
}

bool has_origin(const url::Origin& origin, std::string_view address) {
  const auto other = origin_of(address);
  return other && url::same_origin(origin, *other);
}

// The site is tested first, so a shown page of the site's own origin still counts as the site. An
// empty shown page matches nothing.
Starter starter_of_origin(const url::Origin& origin, std::string_view site_origin, std::string_view shown_page) {
  if (has_origin(origin, site_origin)) return Starter::site;
  if (!shown_page.empty() && has_origin(origin, shown_page)) return Starter::shown_page;
  return Starter::other_origin;
}

}  // namespace

Starter starter_of(const StartedRequest& request, std::string_view site_origin, std::string_view shown_page) {
  if (request.referer) {
    const auto origin = origin_of(*request.referer);
    // An opaque origin identifies no one, so it is unknown rather than another origin.
    if (!origin || origin->is_opaque()) return Starter::unknown;
    return starter_of_origin(*origin, site_origin, shown_page);
  }
  if (request.fetch_site == "none") return Starter::program;
  if (request.fetch_site == "same-origin") {
    // The starter had the address's own origin.
    const auto origin = origin_of(request.uri);
    if (!origin || origin->is_opaque()) return Starter::unknown;
    return starter_of_origin(*origin, site_origin, shown_page);
  }
  return Starter::unknown;
}

bool may_lead_the_window(Starter starter) {
  return starter == Starter::program || starter == Starter::site || starter == Starter::shown_page;
}

TopPageLoad top_page_load(const TopPageResponse& response, std::string_view site_origin) {
  // The gesture is not consulted here: a starter that may lead the window loads its page with or
  // without a click.
  if (may_lead_the_window(starter_of(response.request, site_origin, response.shown_page))) {
    return TopPageLoad::load;
  }
  // A frame's: never in the window. The user's click on it may still mean to follow it.
  if (response.user_gesture && !response.posts_data && is_web_address(response.request.uri)) {
    return TopPageLoad::open_in_browser;
  }
  return TopPageLoad::refuse;
}

// Refuses just one case, a user's click that leads to an about: address. A target that does not
// parse is let through.
bool may_navigate_without_response(std::string_view target, bool user_gesture) {
  if (!user_gesture) return true;
  const auto parsed = url::parse(target);
  return !parsed || parsed->scheme() != "about";
}

bool frame_document_may_download(const StartedRequest& request, std::string_view site_origin) {
  // Both the document's address and its starter must be the site's. Passing an empty shown page
  // keeps a page of another origin in the window from counting as the starter.
  return on_site(request.uri, site_origin) && starter_of(request, site_origin, {}) == Starter::site;
}

}  // namespace corvan::host_rules
