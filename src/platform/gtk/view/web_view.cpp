#include "platform/gtk/view/web_view.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/gtk/glib/gobject_ptr.h"
#include "platform/gtk/view/engine_features.h"
#include "platform/gtk/view/link_menu.h"
#include "platform/gtk/view/navigation_policy.h"

namespace corvan::gtk {
namespace {

constexpr auto kReloadInterval = std::chrono::seconds(10);

// Owned by the view (freed with its signal closure when the view goes away).
struct CrashReload {
  WebKitWebView* view = nullptr;
  std::optional<std::chrono::steady_clock::time_point> last_reload;
  guint pending = 0;  // a reload waiting for the interval to pass

  ~CrashReload() {
    if (pending != 0) g_source_remove(pending);
  }

  void reload() {
    last_reload = std::chrono::steady_clock::now();
    webkit_web_view_reload(view);
  }
};

gboolean reload_when_due(gpointer data) {
  auto& state = *static_cast<CrashReload*>(data);
  state.pending = 0;
  state.reload();
  return G_SOURCE_REMOVE;
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  // A termination the program asked for is no crash to recover from.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto& state = *static_cast<CrashReload*>(data);
  if (state.pending != 0) return;
  const auto now = std::chrono::steady_clock::now();
  if (!state.last_reload || now - *state.last_reload >= kReloadInterval) {
    state.reload();
    return;
  }
  // Too soon after the last reload: a page that kills its process whenever it
  // loads would loop. The window has no reload button, so it comes back later.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(kReloadInterval -
                                                                 (now - *state.last_reload));
  state.pending = g_timeout_add(static_cast<guint>(wait.count()), &reload_when_due, &state);
}

void attach_crash_reload(WebKitWebView* view) {
  auto state = std::make_unique<CrashReload>();
  state->view = view;
  g_signal_connect_data(
      view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), state.release(),
      [](gpointer data, GClosure*) {
        const std::unique_ptr<CrashReload> owned(static_cast<CrashReload*>(data));
      },
      GConnectFlags{});
}

GObjectPtr<WebKitSettings> make_settings(std::string_view user_agent, bool gpu_rendering) {
  const std::string agent(user_agent);
  auto settings = adopt(webkit_settings_new());
  webkit_settings_set_enable_javascript(settings.get(), TRUE);
  webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
  if (!agent.empty()) webkit_settings_set_user_agent(settings.get(), agent.c_str());
  if (!gpu_rendering) {
    webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  // A price alert or a countdown kept by a timer must fire on time while the trader
  // works in another window. Measured on 2.50: a minimized window's 100 ms interval
  // ran once a second with the engine's default, 9.5 to 10 times without it.
  // Animation frames still pause while hidden, as in every browser.
  set_engine_feature(settings.get(), kHiddenPageTimerThrottling, false);
  return settings;
}

}  // namespace

WebKitWebView* make_web_view(const WebViewParts& parts) {
  const auto settings = make_settings(parts.user_agent, parts.gpu_rendering);
  GObject* view = nullptr;
  if (parts.related_view != nullptr) {
    view = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", parts.related_view,
                                 "user-content-manager", parts.content_manager, "settings",
                                 settings.get(), nullptr));
  } else {
    view = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", parts.context,
                                 "user-content-manager", parts.content_manager, "settings",
                                 settings.get(), nullptr));
  }
  auto* web_view = WEBKIT_WEB_VIEW(view);
  attach_crash_reload(web_view);
  attach_navigation_policy(web_view, parts.site_origin);
  attach_link_menu(web_view, parts.site_origin);
  return web_view;
}

}  // namespace corvan::gtk
