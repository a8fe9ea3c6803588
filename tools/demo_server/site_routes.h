#pragma once
// Which file of the demo site answers a request path, and with which media type.
// Only fixed routes and plain names are accepted, so no request can reach a file
// outside the site's root directory, whatever dots, slashes or escapes it holds.

#include <optional>
#include <string>
#include <string_view>

namespace corvan::demo_site {

// The file for a decoded request path (no query), relative to the site root, or
// nothing when no route matches:
//   /terminal                 -> terminal.html
//   /terminal/popout          -> popout/index.html
//   /terminal/popout/<name>   -> popout/<name>.html
//   /auth/desktop             -> auth-desktop.html
//   /signin                   -> signin.html
//   /assets/<name>.<ext>      -> assets/<name>.<ext>
// A trailing slash is accepted on page routes. Names are 1 to 64 bytes of a-z, 0-9, "-".
std::optional<std::string> site_file_for(std::string_view request_path);

// The Content-Type header value for a file name, by its extension.
std::string_view content_type_for(std::string_view file_name);

}  // namespace corvan::demo_site
