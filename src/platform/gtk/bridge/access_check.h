#pragma once
// The command access check that the page bridge makes before any command runs:
// the command must be granted, the calling window's label must match a granted
// pattern, and the calling page must be one of the program's local pages or lie on
// the site origin. A pure function, so that its whole matrix is testable alone.

#include <string_view>

#include "host/app_config.h"

namespace corvan::gtk {

enum class AccessVerdict {
  allowed,
  unknown_command,     // not one of the granted commands
  window_not_allowed,  // the label matches no granted pattern
  page_not_allowed,    // neither a local page nor a page on the site origin
};

struct AccessRequest {
  std::string_view command;
  std::string_view window_label;
  std::string_view page_address;  // the calling web view's committed address
};

// site_origin is scheme://host[:port]; a page matches it when scheme, host and port
// are equal (the port after the scheme's default is applied), whatever its path,
// query and fragment. local_scheme is the program's own URI scheme for local pages.
AccessVerdict check_access(const AccessPolicy& policy, const AccessRequest& request,
                           std::string_view site_origin, std::string_view local_scheme);

}  // namespace corvan::gtk
