#include "platform/gtk/notifications/site_notifications.h"

#include <utility>

#include "platform/gtk/glib/gobject_ptr.h"

namespace corvan::gtk {
namespace {

void on_initialize_permissions(WebKitWebContext* context, gpointer site_origin) {
  WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(static_cast<char*>(site_origin));
  GList* allowed = g_list_append(nullptr, origin);
  webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
  g_list_free(allowed);
  webkit_security_origin_unref(origin);
}

// WebKitGTK (2.50 and 2.52, measured) hands a Notification.requestPermission() to
// "permission-request" even where the permission is granted ahead; denied there (see
// on_permission_request), the page's permission turns "denied", and a page that asks
// at load would stop notifying. The Permissions standard answers a request with the
// current state whenever that is not "default" (user activation matters only for asking
// the user): so does this script, in every frame, before the page's own scripts run.
// Where the state is "default" (every other origin) the engine's request runs.
constexpr const char* kRequestPermissionScript = R"js((() => {
  const Notification = window.Notification;
  if (typeof Notification !== "function" || typeof Notification.requestPermission !== "function") return;
  const request = Notification.requestPermission;
  Object.defineProperty(Notification, "requestPermission", {
    configurable: true,
    writable: true,
    value: function requestPermission(callback) {
      const current = Notification.permission;
      if (current === "default") return Reflect.apply(request, this, arguments);
      const answer = Promise.resolve(current);
      if (typeof callback === "function") answer.then(callback);
      return answer;
    },
  });
})();)js";

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return FALSE;  // not ours to answer
  // The site origin's pages never ask (granted ahead, and the script above answers
  // them); whoever asks is another origin. The request does not say which origin
  // asks, so a frame of another origin in a page of the site must not be granted here.
  webkit_permission_request_deny(request);
  return TRUE;
}

std::string desktop_id(WebKitNotification* notification) {
  return "page-" + std::to_string(webkit_notification_get_id(notification));
}

std::string text_of(const char* text) { return text != nullptr ? text : ""; }

// What the view's handler needs; freed with the handler when the view goes.
struct Attached {
  SiteNotifications* owner = nullptr;
  std::string label;
};

}  // namespace

struct SiteNotifications::Shown {
  GObjectPtr<WebKitNotification> notification;
  std::string label;  // of the window whose page showed it
  SignalConnection closed;
};

void grant_notifications_to_site(WebKitWebContext* context, std::string_view site_origin) {
  g_signal_connect_data(
      context, "initialize-notification-permissions", G_CALLBACK(on_initialize_permissions),
      g_strndup(site_origin.data(), site_origin.size()),
      [](gpointer origin, GClosure*) { g_free(origin); }, GConnectFlags{});
}

SiteNotifications::SiteNotifications(std::shared_ptr<DesktopNotifications> desktop,
                                     BringForward bring_forward)
    : desktop_(std::move(desktop)),
      bring_forward_(std::move(bring_forward)),
      script_(webkit_user_script_new(kRequestPermissionScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                                     nullptr)) {}

SiteNotifications::~SiteNotifications() {
  for (const auto& [id, shown] : shown_) desktop_->withdraw(id);
}

void SiteNotifications::attach(WebKitWebView* view, const std::string& label) {
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view),
                                         script_.get());
  auto attached = std::make_unique<Attached>();
  attached->owner = this;
  attached->label = label;
  g_signal_connect_data(
      view, "show-notification", G_CALLBACK(&SiteNotifications::on_show), attached.release(),
      [](gpointer data, GClosure*) { const std::unique_ptr<Attached> owned(static_cast<Attached*>(data)); },
      GConnectFlags{});
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
}

gboolean SiteNotifications::on_show(WebKitWebView*, WebKitNotification* notification, gpointer data) {
  const auto& attached = *static_cast<Attached*>(data);
  attached.owner->show(notification, attached.label);
  return TRUE;  // shown here, or nowhere: never by the engine's own service as well
}

void SiteNotifications::show(WebKitNotification* notification, const std::string& label) {
  const std::string id = desktop_id(notification);
  auto shown = std::make_unique<Shown>();
  shown->notification = retain(notification);
  shown->label = label;
  shown->closed = SignalConnection(
      notification, g_signal_connect(notification, "closed",
                                     G_CALLBACK(&SiteNotifications::on_closed), this));
  shown_.insert_or_assign(id, std::move(shown));
  // Both callbacks are withdrawn with the notification, at the latest when this goes.
  desktop_->show(
      id, text_of(webkit_notification_get_title(notification)),
      text_of(webkit_notification_get_body(notification)), [this, id] { clicked(id); }, {},
      [this, id] { closed_on_desktop(id); });
}

void SiteNotifications::on_closed(WebKitNotification* notification, gpointer data) {
  auto& self = *static_cast<SiteNotifications*>(data);
  const std::string id = desktop_id(notification);
  self.desktop_->withdraw(id);
  self.shown_.erase(id);
}

void SiteNotifications::closed_on_desktop(const std::string& id) {
  const auto found = shown_.find(id);
  if (found == shown_.end()) return;
  // Its own reference: closing it runs on_closed, which lets go of the entry.
  const auto notification = retain(found->second->notification.get());
  webkit_notification_close(notification.get());
  shown_.erase(id);
}

void SiteNotifications::clicked(const std::string& id) {
  const auto found = shown_.find(id);
  if (found == shown_.end()) return;
  const std::string label = found->second->label;
  // Its own reference: the page may close the notification from its click handler.
  const auto notification = retain(found->second->notification.get());
  bring_forward_(label);
  webkit_notification_clicked(notification.get());
}

}  // namespace corvan::gtk
