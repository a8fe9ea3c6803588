#pragma once
// The reload keys of every window: F5 and Ctrl+R reload the page; Shift+F5,
// Ctrl+F5 and Ctrl+Shift+R reload it bypassing the cache.
//
// The page sees them first, as in a browser: the web view hands a key press to the
// page and, when the page did not handle it (no preventDefault), hands it through
// GTK once more, where the view's own handler then lets it pass. A handler connected
// after the view's own therefore sees only the keys the page left (measured on
// WebKitGTK 2.50 and 2.52).

#include <optional>

#include <webkit2/webkit2.h>

#include "platform/gtk/keys/shortcut_key.h"

namespace corvan::gtk {

enum class Reload { normal, bypassing_cache };

// The reload a key asks for, if any.
std::optional<Reload> reload_for_key(const ShortcutKey& key);

// Reloads the view's page on the reload keys the page leaves.
void attach_reload_keys(WebKitWebView* view);

}  // namespace corvan::gtk
