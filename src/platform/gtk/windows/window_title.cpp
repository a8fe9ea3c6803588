#include "platform/gtk/windows/window_title.h"

#include <memory>
#include <string>

#include "host_rules/window_title.h"

namespace corvan::gtk {
namespace {

struct WindowTitle {
  GtkWindow* window = nullptr;  // holds the view: outlives it
  std::string own_title;
  std::string site_origin;
};

void show(const WindowTitle& title, const char* shown_page) {
  const std::string text =
      host_rules::window_title(title.own_title, shown_page != nullptr ? shown_page : "", title.site_origin);
  gtk_window_set_title(title.window, text.c_str());
}

// At the commit the view's address is the new page's (before it, it names the page
// asked for while the old one still shows).
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_COMMITTED) show(*static_cast<const WindowTitle*>(data), webkit_web_view_get_uri(view));
}

}  // namespace

void attach_window_title(GtkWindow* window, WebKitWebView* view, std::string_view own_title,
                         std::string_view site_origin) {
  auto title = std::make_unique<WindowTitle>(WindowTitle{window, std::string(own_title), std::string(site_origin)});
  show(*title, nullptr);
  g_signal_connect_data(
      view, "load-changed", G_CALLBACK(on_load_changed), title.release(),
      [](gpointer data, GClosure*) { const std::unique_ptr<WindowTitle> owned(static_cast<WindowTitle*>(data)); },
      GConnectFlags{});
}

}  // namespace corvan::gtk
