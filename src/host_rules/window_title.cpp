#include "host_rules/window_title.h"

#include "host_rules/link_policy.h"
#include "url/url.h"

namespace corvan::host_rules {

std::string window_title(std::string_view own_title, std::string_view shown_page, std::string_view site_origin) {
  std::string title(own_title);
  // Only web pages can be another site's: about:blank and the program's local page are not.
  if (shown_page.empty() || on_site(shown_page, site_origin) || !is_web_address(shown_page)) return title;
  const auto page = url::parse(shown_page);
  title += " \u2014 " + page->host();  // host() has the port too, when not the scheme's default
  if (page->scheme() == "http") title += " \u2014 Not secure";
  return title;
}

}  // namespace corvan::host_rules
