#include "platform/gtk/view/system_browser.h"

#include <string>

#include <gio/gio.h>

#include "platform/gtk/glib/gobject_ptr.h"

namespace corvan::gtk {
namespace {

void on_launched(GObject*, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri_finish(result, &error)) g_clear_error(&error);
}

}  // namespace

void open_in_browser(GdkDisplay* display, std::string_view address) {
  const std::string uri(address);
  GObjectPtr<GAppLaunchContext> context;
  if (display != nullptr) context = adopt(G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)));
  // Asynchronous: finding the handler reads desktop files, and the portal answers
  // over the bus; the main thread does not wait for either.
  g_app_info_launch_default_for_uri_async(uri.c_str(), context.get(), nullptr, &on_launched, nullptr);
}

}  // namespace corvan::gtk
