#include "platform/gtk/view/link_menu.h"

#include <optional>
#include <string>

#include "host_rules/link_menu.h"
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

void on_open_in_browser(GSimpleAction*, GVariant* address, gpointer) {
  if (address == nullptr) return;
  open_in_browser(gdk_display_get_default(), g_variant_get_string(address, nullptr));
}

WebKitContextMenuItem* open_in_browser_item(const std::string& link) {
  const auto action = adopt(g_simple_action_new("open-link-in-browser", G_VARIANT_TYPE_STRING));
  g_signal_connect(action.get(), "activate", G_CALLBACK(on_open_in_browser), nullptr);
  // The item keeps its own reference of the action.
  return webkit_context_menu_item_new_from_gaction(G_ACTION(action.get()), "Open Link in Browser",
                                                   g_variant_new_string(link.c_str()));
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                         gpointer site_origin) {
  const char* uri = webkit_hit_test_result_context_is_link(hit) ? webkit_hit_test_result_get_link_uri(hit)
                                                               : nullptr;
  const std::string link = uri != nullptr ? uri : "";
  const std::string_view site = static_cast<const char*>(site_origin);
  std::optional<guint> new_window_place;
  guint kept = 0;
  // A copy: removing an item changes the menu's own list.
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* node = items; node != nullptr; node = node->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
    const MenuItem kind = item_of(webkit_context_menu_item_get_stock_action(item));
    if (kind == MenuItem::open_link_in_new_window && !new_window_place) new_window_place = kept;
    if (host_rules::keeps_menu_item(kind, link, site)) {
      ++kept;
    } else {
      webkit_context_menu_remove(menu, item);
    }
  }
  g_list_free(items);
  if (!link.empty() && host_rules::offers_open_in_browser(link)) {
    webkit_context_menu_insert(menu, open_in_browser_item(link), static_cast<gint>(new_window_place.value_or(0)));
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
