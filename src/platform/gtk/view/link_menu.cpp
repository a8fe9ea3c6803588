#include "platform/gtk/view/link_menu.h"

#include <optional>
#include <string>

#include "host_rules/link_menu.h"
#include "platform/gtk/downloads/downloads.h"
#include "platform/gtk/glib/gobject_ptr.h"
#include "platform/gtk/view/system_browser.h"

namespace corvan::gtk {
namespace {

using host_rules::MenuItem;

MenuItem item_of(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
      return MenuItem::open_link;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
      return MenuItem::open_link_in_new_window;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
      return MenuItem::download_link;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
      return MenuItem::copy_link_address;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
      return MenuItem::open_in_new_window;
    default:
      return MenuItem::other;
  }
}

void on_open_in_browser(GSimpleAction*, GVariant* address, gpointer view) {
  if (address == nullptr) return;
  // The user's own pick, one start: not a page's request, so outside the window's budget.
  open_in_browser(gtk_widget_get_display(GTK_WIDGET(view)), g_variant_get_string(address, nullptr));
}

// Measured on WebKitGTK 2.50: the engine's own "Download Linked File" makes a request
// without Referer or Sec-Fetch-Site, so nothing tells that the site's page holds the
// link; the program's item makes the download as the user's own (downloads.h).
void on_download_link(GSimpleAction*, GVariant* address, gpointer view) {
  if (address == nullptr) return;
  download_for_user(WEBKIT_WEB_VIEW(view), g_variant_get_string(address, nullptr));
}

// An item of the program's own; its action holds the view while the menu lives.
WebKitContextMenuItem* own_item(WebKitWebView* view, const char* name, const char* label, GCallback activate,
                                const std::string& link) {
  const auto action = adopt(g_simple_action_new(name, G_VARIANT_TYPE_STRING));
  g_signal_connect_data(action.get(), "activate", activate, g_object_ref(view),
                        [](gpointer data, GClosure*) { g_object_unref(data); }, GConnectFlags{});
  // The item keeps its own reference of the action.
  return webkit_context_menu_item_new_from_gaction(G_ACTION(action.get()), label, g_variant_new_string(link.c_str()));
}

gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                         gpointer site_origin) {
  const char* uri = webkit_hit_test_result_context_is_link(hit) ? webkit_hit_test_result_get_link_uri(hit)
                                                               : nullptr;
  const std::string link = uri != nullptr ? uri : "";
  const std::string_view site = static_cast<const char*>(site_origin);
  std::optional<guint> new_window_place;
  std::optional<guint> download_place;
  guint kept = 0;
  // A copy: removing an item changes the menu's own list.
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* node = items; node != nullptr; node = node->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
    const MenuItem kind = item_of(webkit_context_menu_item_get_stock_action(item));
    if (kind == MenuItem::open_link_in_new_window && !new_window_place) new_window_place = kept;
    // Replaced by the program's own item in its place.
    if (kind == MenuItem::download_link && host_rules::keeps_menu_item(kind, link, site)) {
      download_place = kept;
      webkit_context_menu_remove(menu, item);
    } else if (host_rules::keeps_menu_item(kind, link, site)) {
      ++kept;
    } else {
      webkit_context_menu_remove(menu, item);
    }
  }
  g_list_free(items);
  if (download_place) {
    webkit_context_menu_insert(menu, own_item(view, "download-link", "Download Linked File",
                                              G_CALLBACK(on_download_link), link),
                               static_cast<gint>(*download_place));
  }
  if (!link.empty() && host_rules::offers_open_in_browser(link)) {
    webkit_context_menu_insert(menu, own_item(view, "open-link-in-browser", "Open Link in Browser",
                                              G_CALLBACK(on_open_in_browser), link),
                               static_cast<gint>(new_window_place.value_or(0)));
  }
  // Nothing left to offer: no empty menu either.
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

}  // namespace

void attach_link_menu(WebKitWebView* view, std::string_view site_origin) {
  g_signal_connect_data(
      view, "context-menu", G_CALLBACK(on_context_menu), g_strndup(site_origin.data(), site_origin.size()),
      [](gpointer origin, GClosure*) { g_free(origin); }, GConnectFlags{});
}

}  // namespace corvan::gtk
