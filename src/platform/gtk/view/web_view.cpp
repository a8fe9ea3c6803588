#include "platform/gtk/view/web_view.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gtk/glib/gobject_ptr.h"
#include "platform/gtk/view/engine_features.h"
#include "platform/gtk/view/link_menu.h"
#include "platform/gtk/view/navigation_policy.h"

namespace corvan::gtk {
namespace {

constexpr auto kReloadInterval = std::chrono::seconds(10);
constexpr auto kFollowerHold = std::chrono::milliseconds(3000);
constexpr char kCrashReloadKey[] = "corvan-crash-reload";

std::string address_of(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri != nullptr ? uri : "";
}

// Owned by the view (freed with its signal closure when the view goes away); the
// views related to it look it up through the view's data.
//
// A view whose web process died gets a new one with its next navigation. The engine
// starts a reload after a crash in a process of its own, while a load starts the view
// in its related view's process, as when it was made (measured on 2.50: main + 3
// related views came back in 4 processes after a reload, in 1 after a load). But a
// view loaded while its related view has no process yet makes that one start on an
// empty page, whose own load then moves it to another process. So the page is loaded
// again by address, and a related view's own crash reload goes first.
struct CrashReload {
  WebKitWebView* view = nullptr;
  std::weak_ptr<CrashReload> leader;  // the related view's, while that view lives
  std::optional<std::chrono::steady_clock::time_point> last_reload;
  guint pending = 0;       // a reload waiting for its time
  guint holding = 0;       // followers held until this view's load has started
  bool awaiting = false;   // the process died and the page has not been loaded since
  std::string crashed_address;  // the view's address when its process died, to load again
  std::vector<std::weak_ptr<CrashReload>> followers;  // due, waiting for this view

  ~CrashReload() {
    if (pending != 0) g_source_remove(pending);
    if (holding != 0) g_source_remove(holding);
    release_followers();
  }

  void reload() {
    last_reload = std::chrono::steady_clock::now();
    awaiting = false;
    if (crashed_address.empty()) {
      webkit_web_view_reload(view);
    } else {
      webkit_web_view_load_uri(view, crashed_address.c_str());
    }
    // Followers load once this view's new process runs its load (a related view that
    // loads while it is still being launched was seen to come back in a process of its
    // own); a load that never starts holds them for a short while only.
    if (!followers.empty() && holding == 0) {
      holding = g_timeout_add(static_cast<guint>(kFollowerHold.count()), &release_held, this);
    }
  }

  static gboolean release_held(gpointer data) {
    auto& state = *static_cast<CrashReload*>(data);
    state.holding = 0;
    state.release_followers();
    return G_SOURCE_REMOVE;
  }

  void load_started() {
    if (holding == 0) return;
    g_source_remove(std::exchange(holding, 0));
    release_followers();
  }

  void release_followers() {
    for (const auto& waiting : std::exchange(followers, {})) {
      const auto follower = waiting.lock();
      // One that crashed again meanwhile waits for its own time.
      if (follower && follower->awaiting && follower->pending == 0) come_back(follower);
    }
  }

  // Once the reload is due: loads the page again, after the related view's.
  static void come_back(const std::shared_ptr<CrashReload>& state) {
    // The engine empties a view's address once its process has gone (measured on
    // 2.50), so an address here is a navigation the program asked for since (one lost
    // with the process is asked for again): that brings the view back, and nothing may
    // replace it.
    if (!address_of(state->view).empty()) {
      state->awaiting = false;
      state->release_followers();
    } else if (const auto leader = state->leader.lock(); leader && leader->awaiting) {
      leader->followers.push_back(state);
    } else {
      state->reload();
    }
  }
};

// The closure's data: a view's own handle on its state.
using CrashReloadHandle = std::shared_ptr<CrashReload>;

gboolean reload_when_due(gpointer data) {
  const auto& state = *static_cast<CrashReloadHandle*>(data);
  state->pending = 0;
  CrashReload::come_back(state);
  return G_SOURCE_REMOVE;
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  // A termination the program asked for is no crash to recover from.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto& state = **static_cast<CrashReloadHandle*>(data);
  state.awaiting = true;
  if (state.pending != 0) return;
  state.crashed_address = address_of(state.view);
  // Even a reload that is due waits for the main loop: every view of the process then
  // knows of the crash, and a related view goes first.
  auto wait = std::chrono::milliseconds(0);
  const auto now = std::chrono::steady_clock::now();
  if (state.last_reload && now - *state.last_reload < kReloadInterval) {
    // Too soon after the last reload: a page that kills its process whenever it
    // loads would loop. The window has no reload button, so it comes back later.
    wait = std::chrono::ceil<std::chrono::milliseconds>(kReloadInterval - (now - *state.last_reload));
  }
  state.pending = g_timeout_add(static_cast<guint>(wait.count()), &reload_when_due, data);
}

void attach_crash_reload(WebKitWebView* view, WebKitWebView* related_view) {
  auto handle = std::make_unique<CrashReloadHandle>(std::make_shared<CrashReload>());
  auto& state = **handle;
  state.view = view;
  if (related_view != nullptr) {
    if (auto* leader = static_cast<CrashReloadHandle*>(g_object_get_data(G_OBJECT(related_view), kCrashReloadKey))) {
      state.leader = *leader;
    }
  }
  g_object_set_data(G_OBJECT(view), kCrashReloadKey, handle.get());
  // The handle lives as long as the view's signal closures (the one below frees it).
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gpointer data) {
                     (*static_cast<CrashReloadHandle*>(data))->load_started();
                   }),
                   handle.get());
  g_signal_connect_data(
      view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), handle.release(),
      [](gpointer data, GClosure*) {
        const std::unique_ptr<CrashReloadHandle> owned(static_cast<CrashReloadHandle*>(data));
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
  attach_crash_reload(web_view, parts.related_view);
  attach_navigation_policy(web_view, parts.site_origin);
  attach_link_menu(web_view, parts.site_origin);
  return web_view;
}

}  // namespace corvan::gtk
