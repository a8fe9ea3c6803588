#include "platform/gtk/running_copy_probe.h"

#include <memory>

#include <gio/gio.h>

namespace corvan::gtk {

namespace {

constexpr guint kConnectTimeoutMs = 1000;
constexpr int kCallTimeoutMs = 2000;

// The connection attempt, shared with GIO's callback: when the time-out wins, the
// attempt may still finish later, so it must outlive this call.
struct BusAttempt {
  GDBusConnection* bus = nullptr;
  bool finished = false;
  bool given_up = false;
  ~BusAttempt() {
    if (bus != nullptr) g_object_unref(bus);
  }
};

void on_bus_ready(GObject*, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<std::shared_ptr<BusAttempt>> attempt(
      static_cast<std::shared_ptr<BusAttempt>*>(data));
  (*attempt)->bus = g_bus_get_finish(result, nullptr);
  (*attempt)->finished = true;
}

gboolean on_connect_timeout(gpointer cancellable) {
  g_cancellable_cancel(static_cast<GCancellable*>(cancellable));
  return G_SOURCE_REMOVE;
}

gboolean on_give_up(gpointer attempt) {
  static_cast<BusAttempt*>(attempt)->given_up = true;
  return G_SOURCE_REMOVE;
}

// The session bus, or nullptr when there is none or it does not answer in time.
// g_bus_get_sync would wait as long as the bus lets it; the asynchronous form on a
// private main context, cancelled by a timer, does not.
GDBusConnection* connect_session_bus() {
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  GCancellable* cancellable = g_cancellable_new();
  auto attempt = std::make_shared<BusAttempt>();
  g_bus_get(G_BUS_TYPE_SESSION, cancellable, &on_bus_ready,
            std::make_unique<std::shared_ptr<BusAttempt>>(attempt).release());
  GSource* timer = g_timeout_source_new(kConnectTimeoutMs);
  g_source_set_callback(timer, &on_connect_timeout, cancellable, nullptr);
  g_source_attach(timer, context);
  // The cancellation normally ends the attempt at once; should GIO not notice it,
  // the second limit ends the wait anyway (the attempt keeps its own reference).
  GSource* give_up = g_timeout_source_new(2 * kConnectTimeoutMs);
  g_source_set_callback(give_up, &on_give_up, attempt.get(), nullptr);
  g_source_attach(give_up, context);
  while (!attempt->finished && !attempt->given_up) g_main_context_iteration(context, TRUE);
  g_source_destroy(give_up);
  g_source_unref(give_up);
  g_source_destroy(timer);
  g_source_unref(timer);
  g_main_context_pop_thread_default(context);
  GDBusConnection* bus = nullptr;
  if (attempt->finished && attempt->bus != nullptr) bus = G_DBUS_CONNECTION(g_object_ref(attempt->bus));
  g_object_unref(cancellable);
  g_main_context_unref(context);
  return bus;
}

RunningCopy probe_on(GDBusConnection* bus, const std::string& id) {
  // One round trip: read a property of the copy's application object. GApplication
  // answers it on its main loop, which is what a hand-over needs (a bare ping would
  // be answered by the connection's own thread even when the copy's loop is stuck),
  // and the bus itself answers at once when nobody owns the name.
  const std::string path = application_object_path(id);
  GError* error = nullptr;
  GVariant* busy = g_dbus_connection_call_sync(
      bus, id.c_str(), path.c_str(), "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.gtk.Application", "Busy"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &error);
  if (busy != nullptr) {
    g_variant_unref(busy);
    return RunningCopy::answering;
  }
  const bool nobody = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
  g_error_free(error);
  // Anything else (no answer in time, an answer that makes no sense) means a copy
  // that cannot take the hand-over.
  return nobody ? RunningCopy::none : RunningCopy::silent;
}

}  // namespace

std::string application_object_path(std::string_view application_id) {
  std::string path = "/";
  for (const char c : application_id) path.push_back(c == '.' ? '/' : c == '-' ? '_' : c);
  return path;
}

Probe probe_running_copy(std::string_view application_id) {
  auto bus = adopt(connect_session_bus());
  if (!bus) return {};
  const RunningCopy found = probe_on(bus.get(), std::string(application_id));
  return {found, std::move(bus)};
}

}  // namespace corvan::gtk
