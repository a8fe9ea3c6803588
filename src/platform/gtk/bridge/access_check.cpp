#include "platform/gtk/bridge/access_check.h"

#include <algorithm>

#include "host_rules/label_glob.h"
#include "url/url.h"

namespace corvan::gtk {
namespace {

bool page_allowed(const AccessPolicy& policy, std::string_view page_address,
                  std::string_view site_origin, std::string_view local_scheme) {
  const auto page = url::parse(page_address);
  if (!page) return false;
  // The parser lower-cases the scheme; the local scheme is lower case already.
  if (policy.local_pages && !local_scheme.empty() && page->scheme() == local_scheme) return true;
  const auto site = url::parse(site_origin);
  if (!site) return false;
  // The scheme itself must match too: a blob: address carries its creator's origin
  // but is not an address on the site.
  if (page->scheme() != site->scheme()) return false;
  const auto site_origin_value = url::origin_of(*site);
  // An opaque origin equals nothing, not even itself: such a site grants no page.
  if (site_origin_value.is_opaque()) return false;
  return url::same_origin(url::origin_of(*page), site_origin_value);
}

}  // namespace

AccessVerdict check_access(const AccessPolicy& policy, const AccessRequest& request,
                           std::string_view site_origin, std::string_view local_scheme) {
  const bool granted = std::ranges::any_of(
      policy.commands, [&](std::string_view name) { return name == request.command; });
  if (!granted) return AccessVerdict::unknown_command;
  const bool window_ok = std::ranges::any_of(policy.window_patterns, [&](std::string_view pattern) {
    return host_rules::label_matches(pattern, request.window_label);
  });
  if (!window_ok) return AccessVerdict::window_not_allowed;
  if (!page_allowed(policy, request.page_address, site_origin, local_scheme)) {
    return AccessVerdict::page_not_allowed;
  }
  return AccessVerdict::allowed;
}

}  // namespace corvan::gtk
