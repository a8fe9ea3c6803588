#include "platform/gtk/notifications/desktop_notifications.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace corvan::gtk {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// The action of a click on the notification itself.
constexpr const char* kDefaultAction = "default";

GDBusConnection* connection_of(GApplication* application) {
  if (!g_application_get_is_registered(application) || g_application_get_is_remote(application)) {
    return nullptr;
  }
  return g_application_get_dbus_connection(application);
}

GVariant* notify_parameters(GApplication* application, std::uint32_t replaces_id,
                            const std::string& title, const std::string& body,
                            std::string_view category) {
  const char* name = g_get_application_name();
  const char* desktop_entry = g_application_get_application_id(application);
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE_STRING_ARRAY);
  g_variant_builder_add(&actions, "s", kDefaultAction);
  g_variant_builder_add(&actions, "s", "");  // no label: the whole notification is the button
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE_VARDICT);
  if (desktop_entry != nullptr) {
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(desktop_entry));
  }
  if (!category.empty()) {
    g_variant_builder_add(&hints, "{sv}", "category",
                          g_variant_new_string(std::string(category).c_str()));
  }
  return g_variant_new("(susssasa{sv}i)", name != nullptr ? name : "", replaces_id, "",
                       title.c_str(), body.c_str(), &actions, &hints, -1);
}

void close_notification(GDBusConnection* connection, std::uint32_t service_id) {
  // Not started for this: a service that is gone shows nothing.
  g_dbus_connection_call(connection, kService, kPath, kInterface, "CloseNotification",
                         g_variant_new("(u)", service_id), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                         -1, nullptr, nullptr, nullptr);
}

}  // namespace

// What the answer to one Notify call needs; freed with the answer.
struct DesktopNotifications::NotifyCall {
  std::weak_ptr<const bool> alive;
  DesktopNotifications* owner = nullptr;
  std::string id;
  std::uint64_t call = 0;
};

DesktopNotifications::DesktopNotifications(GApplication* application)
    : application_(application), connection_(retain(connection_of(application))) {
  if (!connection_) return;
  subscription_ = g_dbus_connection_signal_subscribe(
      connection_.get(), kService, kInterface, nullptr, kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      &DesktopNotifications::on_signal, this, nullptr);
}

DesktopNotifications::~DesktopNotifications() {
  if (!connection_) return;
  for (const auto& [id, shown] : shown_) {
    if (shown.service_id != 0) close_notification(connection_.get(), shown.service_id);
  }
  g_dbus_connection_signal_unsubscribe(connection_.get(), subscription_);
}

void DesktopNotifications::show(const std::string& id, const std::string& title,
                                const std::string& body, Clicked on_click,
                                std::string_view category) {
  if (!connection_) return;
  Shown& shown = shown_[id];
  // One shown already takes the new content in place; one still on its way is
  // closed when its answer comes (it is no longer the current call).
  const std::uint32_t replaces = shown.service_id;
  shown = Shown{++last_call_, 0, false, std::move(on_click)};
  auto call = std::make_unique<NotifyCall>(NotifyCall{alive_, this, id, shown.call});
  g_dbus_connection_call(connection_.get(), kService, kPath, kInterface, "Notify",
                         notify_parameters(application_, replaces, title, body, category),
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                         &DesktopNotifications::on_notified, call.release());
}

void DesktopNotifications::withdraw(const std::string& id) {
  const auto found = shown_.find(id);
  if (found == shown_.end()) return;
  if (found->second.service_id == 0) {
    // The service has not answered yet: it is closed as soon as it does.
    found->second.withdrawn = true;
    found->second.on_click = nullptr;
    return;
  }
  close_notification(connection_.get(), found->second.service_id);
  shown_.erase(found);
}

void DesktopNotifications::on_notified(GObject* connection, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<NotifyCall> call(static_cast<NotifyCall*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, &error);
  if (call->alive.expired()) {
    // Its owner has gone and withdrawn everything else: this one goes too.
    if (reply != nullptr) {
      std::uint32_t service_id = 0;
      g_variant_get(reply, "(u)", &service_id);
      g_variant_unref(reply);
      close_notification(G_DBUS_CONNECTION(connection), service_id);
    }
    g_clear_error(&error);
    return;
  }
  if (reply == nullptr) {
    // No service, or it failed or did not answer: nothing shows.
    g_error_free(error);
    const auto found = call->owner->shown_.find(call->id);
    if (found != call->owner->shown_.end() && found->second.call == call->call) {
      call->owner->shown_.erase(found);
    }
    return;
  }
  std::uint32_t service_id = 0;
  g_variant_get(reply, "(u)", &service_id);
  g_variant_unref(reply);
  call->owner->notified(call->id, call->call, service_id);
}

void DesktopNotifications::notified(const std::string& id, std::uint64_t call,
                                    std::uint32_t service_id) {
  const auto found = shown_.find(id);
  const bool current = found != shown_.end() && found->second.call == call;
  if (!current || found->second.withdrawn) {
    // Withdrawn or replaced while on its way.
    close_notification(connection_.get(), service_id);
    if (current) shown_.erase(found);
    return;
  }
  found->second.service_id = service_id;
}

auto DesktopNotifications::find_by_service_id(std::uint32_t service_id) -> ShownMap::iterator {
  if (service_id == 0) return shown_.end();  // still on its way: no click can name it
  return std::ranges::find_if(shown_,
                              [&](const auto& entry) { return entry.second.service_id == service_id; });
}

void DesktopNotifications::on_signal(GDBusConnection*, const char*, const char*, const char*,
                                     const char* signal, GVariant* parameters, gpointer data) {
  auto& self = *static_cast<DesktopNotifications*>(data);
  std::uint32_t service_id = 0;
  if (g_strcmp0(signal, "ActionInvoked") == 0 &&
      g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    const char* action = nullptr;
    g_variant_get(parameters, "(u&s)", &service_id, &action);
    const auto found = self.find_by_service_id(service_id);
    if (found == self.shown_.end() || g_strcmp0(action, kDefaultAction) != 0) return;
    // A copy: the click may withdraw the notification while it runs.
    const Clicked on_click = found->second.on_click;
    if (on_click) on_click();
  } else if (g_strcmp0(signal, "NotificationClosed") == 0 &&
             g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    g_variant_get(parameters, "(uu)", &service_id, nullptr);
    // Dismissed, expired or clicked away: no click can come any more.
    const auto found = self.find_by_service_id(service_id);
    if (found != self.shown_.end()) self.shown_.erase(found);
  }
}

}  // namespace corvan::gtk
