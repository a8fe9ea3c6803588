/*
 * Keeps a copy of a view's address, refreshed when load-changed reports a commit and left alone at
 * the other load stages; a null address is stored as empty text.
 */
#include "platform/gtk/bridge/committed_address.h"

namespace corvan::gtk {

CommittedAddress::CommittedAddress(WebKitWebView* view)
    : load_changed_(view, g_signal_connect(view, "load-changed",
                                           G_CALLBACK(&CommittedAddress::on_load_changed), this)) {}

void CommittedAddress::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(view);
  static_cast<CommittedAddress*>(self)->address_ = uri != nullptr ? uri : "";
}

}  // namespace corvan::gtk
