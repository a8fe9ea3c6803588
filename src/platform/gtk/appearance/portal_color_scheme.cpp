/*
 * Reads the desktop's colour scheme from the settings portal over D-Bus and passes it on as dark,
 * light or no choice. The constructor subscribes to changes and then sends an asynchronous
 * ReadOne; a portal that does not know that method is asked again with Read. Both replies end in
 * answered, while signals take their own path through on_setting_changed. The flag changed_ joins
 * the two paths: once a signal has come, a reply still on its way is dropped.
 */
#include "platform/gtk/appearance/portal_color_scheme.h"

#include <memory>
#include <utility>

#include "host_rules/color_scheme.h"

namespace corvan::gtk {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";

bool cancelled(const GError* error) {
  return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) != FALSE;
}

}  // namespace

// Unwraps nested variants by calling itself until a plain value is left. ReadOne's reply holds a
// variant around the number, so uint32 1 takes one unwrapping; Read's holds a variant in a variant
// and takes two; a signal's value arrives already unwrapped and takes none.
std::optional<std::int64_t> color_scheme_in(GVariant* value) {
  if (value == nullptr) return std::nullopt;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    const std::unique_ptr<GVariant, decltype(&g_variant_unref)> inner(g_variant_get_variant(value),
                                                                       &g_variant_unref);
    return color_scheme_in(inner.get());
  }
  // The portal defines an unsigned 32-bit number; other integers are read as well.
  switch (g_variant_classify(value)) {
    case G_VARIANT_CLASS_UINT32: return g_variant_get_uint32(value);
    case G_VARIANT_CLASS_INT32: return g_variant_get_int32(value);
    case G_VARIANT_CLASS_BYTE: return g_variant_get_byte(value);
    case G_VARIANT_CLASS_UINT16: return g_variant_get_uint16(value);
    case G_VARIANT_CLASS_INT16: return g_variant_get_int16(value);
    case G_VARIANT_CLASS_INT64: return g_variant_get_int64(value);
    case G_VARIANT_CLASS_UINT64: {
      const guint64 number = g_variant_get_uint64(value);
      // Above 2^63 - 1 the cast would turn the number negative, so such a value counts as none.
      if (number > static_cast<guint64>(INT64_MAX)) return std::nullopt;
      return static_cast<std::int64_t>(number);
    }
    default: return std::nullopt;
  }
}

PortalColorScheme::PortalColorScheme(GDBusConnection* connection, StyleChosen on_style)
    : connection_(retain(connection)), on_style_(std::move(on_style)), cancellable_(adopt(g_cancellable_new())) {
  if (!connection_) return;
  // Before the read: no change between the two goes unseen.
  subscription_ = g_dbus_connection_signal_subscribe(
      connection_.get(), kPortal, kInterface, "SettingChanged", kPath, kNamespace,
      G_DBUS_SIGNAL_FLAGS_NONE, &PortalColorScheme::on_setting_changed, this, nullptr);
  // The answer arrives through the main context, so on_style does not run inside this constructor.
  read("ReadOne", &PortalColorScheme::on_read_one);
}

PortalColorScheme::~PortalColorScheme() {
  // A cancelled read still calls its callback, later and with this object gone, which is why the
  // callbacks look at the error before they touch their data.
  g_cancellable_cancel(cancellable_.get());
  if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(connection_.get(), subscription_);
}

// A reply of any type but (v) comes back as an error, so answered can take child 0 without
// checking.
void PortalColorScheme::read(const char* method, GAsyncReadyCallback done) {
  // The portal may be started for this, as the desktop starts it for any program.
  g_dbus_connection_call(connection_.get(), kPortal, kPath, kInterface, method,
                         g_variant_new("(ss)", kNamespace, kKey), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(), done, this);
}

void PortalColorScheme::on_read_one(GObject* connection, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, &error);
  // Must come before data is used: after a cancellation it points to a destroyed object.
  if (cancelled(error)) {
    g_error_free(error);
    return;  // its owner has gone
  }
  auto& self = *static_cast<PortalColorScheme*>(data);
  if (reply == nullptr) {
    // Portals before version 2 of the interface have only Read. Any other failure (no
    // portal, no such setting) leaves GTK's own setting.
    const bool old_portal = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) != FALSE;
    g_error_free(error);
    if (old_portal && !self.changed_) self.read("Read", &PortalColorScheme::on_read);
    return;
  }
  self.answered(reply);
}

void PortalColorScheme::on_read(GObject* connection, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, &error);
  // Covers cancellation too, so data is used only after a read that succeeded.
  if (reply == nullptr) {
    g_error_free(error);
    return;  // gone (cancelled), or no answer to take
  }
  static_cast<PortalColorScheme*>(data)->answered(reply);
}

// Takes over the caller's reference to reply and releases it on both ways out.
void PortalColorScheme::answered(GVariant* reply) {
  const std::unique_ptr<GVariant, decltype(&g_variant_unref)> owned(reply, &g_variant_unref);
  // A change signalled since is newer than what the read found.
  if (changed_) return;
  GVariant* value = g_variant_get_child_value(reply, 0);
  on_style_(host_rules::dark_style_from_color_scheme(color_scheme_in(value)));
  g_variant_unref(value);
}

void PortalColorScheme::on_setting_changed(GDBusConnection*, const char*, const char*, const char*, const char*,
                                      GVariant* parameters, gpointer data) {
  // g_variant_get needs a value that fits its format string, so a signal of another shape is
  // dropped first.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const char* name_space = nullptr;
  const char* key = nullptr;
  GVariant* value = nullptr;
  // The two strings are borrowed from parameters, but value is a new reference, released below
  // whether or not the key matches.
  g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
  auto& self = *static_cast<PortalColorScheme*>(data);
  // The subscription filters on the namespace only, so changes to its other keys arrive here as
  // well.
  if (g_strcmp0(name_space, kNamespace) == 0 && g_strcmp0(key, kKey) == 0) {
    self.changed_ = true;
    self.on_style_(host_rules::dark_style_from_color_scheme(color_scheme_in(value)));
  }
  g_variant_unref(value);
}

}  // namespace corvan::gtk
