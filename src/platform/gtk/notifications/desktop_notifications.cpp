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

// Text as a D-Bus string must be: valid UTF-8.
std::string valid_text(std::string_view text) {
  if (text.empty()) return {};
  const GCharPtr valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  return valid.get();
}

// Plain text as the body markup of the freedesktop.org Desktop Notifications standard
// shows it. Only the three characters that markup gives a meaning to: GNOME Shell, for
// one, keeps only its own short list of entities and would show "&#39;" as it is.
std::string as_markup(std::string_view text) {
  std::string markup;
  markup.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': markup += "&amp;"; break;
      case '<': markup += "&lt;"; break;
      case '>': markup += "&gt;"; break;
      default: markup += c;
    }
  }
  return markup;
}

GVariant* notify_parameters(GApplication* application, std::uint32_t replaces_id,
                            const std::string& title, const std::string& body,
                            const std::string& category) {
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
    g_variant_builder_add(&hints, "{sv}", "category", g_variant_new_string(category.c_str()));
  }
  return g_variant_new("(susssasa{sv}i)", valid_text(name != nullptr ? name : "").c_str(), replaces_id,
                       "", title.c_str(), body.c_str(), &actions, &hints, -1);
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

// What the answer to GetCapabilities needs; freed with the answer.
struct DesktopNotifications::CapabilitiesCall {
  std::weak_ptr<const bool> alive;
  DesktopNotifications* owner = nullptr;
  std::uint64_t servers_gone = 0;  // when it was asked
};

DesktopNotifications::DesktopNotifications(GApplication* application)
    : application_(application), connection_(retain(connection_of(application))) {
  if (!connection_) return;
  subscription_ = g_dbus_connection_signal_subscribe(
      connection_.get(), kService, kInterface, nullptr, kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      &DesktopNotifications::on_signal, this, nullptr);
  server_watch_ = g_bus_watch_name_on_connection(
      connection_.get(), kService, G_BUS_NAME_WATCHER_FLAGS_NONE, &DesktopNotifications::on_server_appeared,
      &DesktopNotifications::on_server_vanished, this, nullptr);
}

DesktopNotifications::~DesktopNotifications() {
  if (!connection_) return;
  for (const auto& [id, shown] : shown_) {
    if (shown.service_id != 0) close_notification(connection_.get(), shown.service_id);
  }
  g_bus_unwatch_name(server_watch_);
  g_dbus_connection_signal_unsubscribe(connection_.get(), subscription_);
}

void DesktopNotifications::show(const std::string& id, const std::string& title,
                                const std::string& body, Clicked on_click,
                                std::string_view category, Closed on_closed) {
  if (!connection_) return;
  Shown& shown = shown_[id];
  // One shown already takes the new content in place; one still on its way is
  // closed when its answer comes (it is no longer the current call).
  const std::uint32_t replaces = shown.service_id;
  shown = Shown{++last_call_, 0, false, std::move(on_click), std::move(on_closed),
                Content{valid_text(title), valid_text(body), valid_text(category), replaces}};
  if (body_markup_) {
    send(id, shown, *body_markup_);
    return;
  }
  waiting_.emplace_back(id, shown.call);
  ask_capabilities();
}

void DesktopNotifications::send(const std::string& id, Shown& shown, bool body_markup) {
  const Content content = std::move(*shown.unsent);
  shown.unsent.reset();
  auto call = std::make_unique<NotifyCall>(NotifyCall{alive_, this, id, shown.call});
  g_dbus_connection_call(connection_.get(), kService, kPath, kInterface, "Notify",
                         notify_parameters(application_, content.replaces, content.title,
                                           body_markup ? as_markup(content.body) : content.body,
                                           content.category),
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                         &DesktopNotifications::on_notified, call.release());
}

void DesktopNotifications::ask_capabilities() {
  if (asking_) return;
  asking_ = true;
  auto call = std::make_unique<CapabilitiesCall>(CapabilitiesCall{alive_, this, servers_gone_});
  // As Notify would, it may start the service.
  g_dbus_connection_call(connection_.get(), kService, kPath, kInterface, "GetCapabilities", nullptr,
                         G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                         &DesktopNotifications::on_capabilities, call.release());
}

void DesktopNotifications::on_capabilities(GObject* connection, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<CapabilitiesCall> call(static_cast<CapabilitiesCall*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, &error);
  g_clear_error(&error);
  std::optional<bool> body_markup;
  if (reply != nullptr) {
    const char** capabilities = nullptr;
    g_variant_get(reply, "(^a&s)", &capabilities);
    body_markup = g_strv_contains(capabilities, "body-markup") != FALSE;
    g_free(capabilities);
    g_variant_unref(reply);
  }
  if (call->alive.expired()) return;
  auto& self = *call->owner;
  self.asking_ = false;
  if (call->servers_gone != self.servers_gone_) {
    // Another server has the name by now: its answer is the one that counts.
    if (!self.waiting_.empty()) self.ask_capabilities();
    return;
  }
  self.body_markup_ = body_markup;
  // A server that does not say (or is not there) is taken to read markup: escaped
  // text at worst shows its entities, raw text at worst shows the page's markup.
  const bool markup = body_markup.value_or(true);
  for (const auto& [id, shown_call] : std::exchange(self.waiting_, {})) {
    const auto found = self.shown_.find(id);
    if (found != self.shown_.end() && found->second.call == shown_call && found->second.unsent) {
      self.send(id, found->second, markup);
    }
  }
}

void DesktopNotifications::on_server_appeared(GDBusConnection*, const char*, const char*, gpointer data) {
  static_cast<DesktopNotifications*>(data)->server_seen_ = true;
}

void DesktopNotifications::on_server_vanished(GDBusConnection*, const char*, gpointer data) {
  auto& self = *static_cast<DesktopNotifications*>(data);
  // The first report only says that no server had the name yet.
  if (!std::exchange(self.server_seen_, false)) return;
  self.body_markup_.reset();
  ++self.servers_gone_;
  self.forget_server_ids();
}

void DesktopNotifications::forget_server_ids() {
  // What the gone server showed has gone with it, and the next server numbers its
  // notifications afresh: an old id would soon name another program's notification,
  // whose clicks must not reach us and which a `replaces` must not take over. Those
  // still on their way stay: the bus answers for them after this report, with the
  // id of the server that took the call, or with an error.
  std::vector<Closed> told;
  for (auto entry = shown_.begin(); entry != shown_.end();) {
    Shown& shown = entry->second;
    if (shown.unsent) shown.unsent->replaces = 0;
    if (shown.service_id == 0) {
      ++entry;
      continue;
    }
    if (shown.on_closed) told.push_back(std::move(shown.on_closed));
    entry = shown_.erase(entry);
  }
  // Told once the bookkeeping is done: an owner may show notifications from there.
  for (const Closed& on_closed : told) on_closed();
}

void DesktopNotifications::withdraw(const std::string& id) {
  const auto found = shown_.find(id);
  if (found == shown_.end()) return;
  if (found->second.unsent) {
    // Not sent yet: it never will be.
    shown_.erase(found);
    return;
  }
  if (found->second.service_id == 0) {
    // The service has not answered yet: it is closed as soon as it does.
    found->second.withdrawn = true;
    found->second.on_click = nullptr;
    found->second.on_closed = nullptr;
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
    // No service, or it failed or did not answer: nothing shows, as if closed at once.
    g_error_free(error);
    auto& shown = call->owner->shown_;
    const auto found = shown.find(call->id);
    if (found != shown.end() && found->second.call == call->call) {
      const Closed on_closed = std::move(found->second.on_closed);
      shown.erase(found);
      if (on_closed) on_closed();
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
    if (found == self.shown_.end()) return;
    // Told last: its owner may show or withdraw notifications from there.
    const Closed on_closed = std::move(found->second.on_closed);
    self.shown_.erase(found);
    if (on_closed) on_closed();
  }
}

}  // namespace corvan::gtk
