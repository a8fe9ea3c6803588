#include "host_rules/link_menu.h"

#include "host_rules/link_policy.h"

namespace corvan::host_rules {

bool offers_open_in_browser(std::string_view link) { return is_web_address(link); }

bool keeps_menu_item(MenuItem item, std::string_view link, std::string_view site_origin) {
  switch (item) {
    case MenuItem::open_link_in_new_window:
    case MenuItem::open_in_new_window:
      return false;
    // Opened in the window (measured on WebKitGTK 2.50: a link followed without a user
    // gesture, which route_of leaves in the window) and saved by the program's
    // downloads: only what the site itself links to.
    case MenuItem::open_link:
    case MenuItem::download_link:
      return on_site(link, site_origin);
    case MenuItem::copy_link_address:
    case MenuItem::other:
      return true;
  }
  return true;
}

}  // namespace corvan::host_rules
