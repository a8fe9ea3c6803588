#pragma once
// A window's title says where its page is when that is not the site. The windows
// have no address bar: a page of another origin that the site led the window to (a
// sign-in, a payment step) is named by its host after the window's own title, as
// browsers' app windows name a page out of the app's scope, and one over plain http
// says "Not secure" too. On the site, and for the program's own pages, the title is
// the window's own.

#include <string>
#include <string_view>

namespace corvan::host_rules {

// `own_title`: the program's name, or a pop-out's title. `shown_page`: the committed
// address of the window's top page (empty before the first).
std::string window_title(std::string_view own_title, std::string_view shown_page, std::string_view site_origin);

}  // namespace corvan::host_rules
