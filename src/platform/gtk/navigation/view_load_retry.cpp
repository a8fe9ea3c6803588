#include "platform/gtk/navigation/view_load_retry.h"

#include "platform/gtk/navigation/load_failure.h"

#include <chrono>
#include <string>
#include <utility>

namespace corvan::gtk {
namespace {

// The engine's own error page commits too, under the failing address, but with no
// response from the network: an HTTP status is what tells that the site answered.
bool site_answered(WebKitWebView* view) {
  WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
  WebKitURIResponse* response = resource != nullptr ? webkit_web_resource_get_response(resource) : nullptr;
  return response != nullptr && webkit_uri_response_get_status_code(response) > 0;
}

}  // namespace

ViewLoadRetry::ViewLoadRetry(WebKitWebView* view, std::function<bool()> program_navigating)
    : retry_(
          [view, program_navigating = std::move(program_navigating)](const std::string& url) {
            // The view's address is the one it means to show: the failing address while
            // its error page shows, the next one as soon as a navigation starts.
            const char* shown = webkit_web_view_get_uri(view);
            if (program_navigating() || shown == nullptr || url != shown) return false;
            webkit_web_view_load_uri(view, url.c_str());
            return true;
          },
          deadline_, [] { return std::chrono::steady_clock::now(); }),
      load_changed_(view, g_signal_connect(view, "load-changed",
                                           G_CALLBACK(&ViewLoadRetry::on_load_changed), this)),
      load_failed_(view, g_signal_connect(view, "load-failed",
                                          G_CALLBACK(&ViewLoadRetry::on_load_failed), this)) {
  GNetworkMonitor* monitor = g_network_monitor_get_default();
  network_changed_ = SignalConnection(
      monitor, g_signal_connect(monitor, "network-changed",
                                G_CALLBACK(&ViewLoadRetry::on_network_changed), this));
}

void ViewLoadRetry::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  if (event == WEBKIT_LOAD_COMMITTED && site_answered(view)) {
    static_cast<ViewLoadRetry*>(self)->retry_.answered();
  }
}

gboolean ViewLoadRetry::on_load_failed(WebKitWebView*, WebKitLoadEvent event, gchar* uri,
                                       GError* error, gpointer self) {
  // A failure after the commit is a page that the site answered and then broke off.
  if (event != WEBKIT_LOAD_COMMITTED && uri != nullptr && error != nullptr) {
    static_cast<ViewLoadRetry*>(self)->retry_.failed(uri, classify_load_failure(*error));
  }
  return FALSE;  // the view shows its own error page as usual
}

void ViewLoadRetry::on_network_changed(GNetworkMonitor*, gboolean available, gpointer self) {
  static_cast<ViewLoadRetry*>(self)->retry_.network_changed(available != FALSE);
}

}  // namespace corvan::gtk
