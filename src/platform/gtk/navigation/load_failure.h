#pragma once
// What a failed load of the web engine means for loading it again (load_retry.h).

#include <glib.h>

#include "host_rules/load_retry.h"

namespace corvan::gtk {

using host_rules::LoadFailure;

// The kind of a load-failed error of WebKitGTK (measured on 2.50 with libsoup 3).
LoadFailure classify_load_failure(const GError& error);

}  // namespace corvan::gtk
