#pragma once
// What the context menu of a page offers. The engine's menu for a link offers to
// open it in a new window, which the program never builds, and to open it in the
// window itself, which would put a page of another site where the terminal was. The
// menu keeps what works: a link on the site opens in the window or in the browser,
// can be saved and copied; a web link elsewhere opens in the browser or is copied;
// any other link (mailto: and the like) is only copied. "Open ... in New Window"
// for images, video, audio and frames goes too.

#include <string_view>

namespace corvan::host_rules {

// The engine's items that this program treats apart; all others stay as they are.
enum class MenuItem {
  open_link,                // in the window itself
  open_link_in_new_window,
  download_link,            // "Download Linked File"
  copy_link_address,
  open_in_new_window,       // an image, a video, an audio or a frame in a new window
  other,
};

// Whether the engine's item stays in the menu of a page, over a link to `link`
// (empty when the pointer is on no link).
bool keeps_menu_item(MenuItem item, std::string_view link, std::string_view site_origin);

// Whether the menu offers "Open Link in Browser" for `link`: any http or https link.
bool offers_open_in_browser(std::string_view link);

}  // namespace corvan::host_rules
