#include "platform/gtk/single_instance.h"

#include <utility>

#include "platform/gtk/gobject_ptr.h"

namespace corvan::gtk {

namespace {

constexpr int kProbeTimeoutMs = 2000;

// One call to the bus with the probe's time-out; nullptr on any failure.
GVariant* call_bus(GDBusConnection* bus, const char* destination, const char* path,
                   const char* interface, const char* method, GVariant* parameters,
                   const GVariantType* reply_type) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, destination, path, interface, method,
                                                parameters, reply_type, G_DBUS_CALL_FLAGS_NONE,
                                                kProbeTimeoutMs, nullptr, &error);
  g_clear_error(&error);
  return reply;
}

}  // namespace

std::string application_object_path(std::string_view application_id) {
  std::string path = "/";
  for (const char c : application_id) path.push_back(c == '.' ? '/' : c == '-' ? '_' : c);
  return path;
}

RunningCopy probe_running_copy(std::string_view application_id) {
  GError* error = nullptr;
  const auto bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (!bus) {
    g_clear_error(&error);
    return RunningCopy::none;
  }
  const std::string id(application_id);
  GVariant* owned_reply = call_bus(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "NameHasOwner",
                                   g_variant_new("(s)", id.c_str()), G_VARIANT_TYPE("(b)"));
  if (owned_reply == nullptr) return RunningCopy::none;
  gboolean owned = FALSE;
  g_variant_get(owned_reply, "(b)", &owned);
  g_variant_unref(owned_reply);
  if (!owned) return RunningCopy::none;
  // Read a property of the copy's application object: GApplication answers that on
  // its main loop, which is what a hand-over needs, whereas a bare ping would be
  // answered by the connection's own thread even when the copy's loop is stuck.
  const std::string path = application_object_path(id);
  GVariant* busy = call_bus(bus.get(), id.c_str(), path.c_str(), "org.freedesktop.DBus.Properties",
                            "Get", g_variant_new("(ss)", "org.gtk.Application", "Busy"),
                            G_VARIANT_TYPE("(v)"));
  if (busy == nullptr) return RunningCopy::silent;
  g_variant_unref(busy);
  return RunningCopy::answering;
}

InstanceClaim claim_single_instance(GApplication* application, std::span<char*> argv) {
  GError* error = nullptr;
  if (!g_application_register(application, nullptr, &error)) {
    // Refused (e.g. by the bus's policy): g_application_run would give up with
    // "Failed to register". Run on without the guard instead.
    g_clear_error(&error);
    g_application_set_flags(application, static_cast<GApplicationFlags>(
                                             g_application_get_flags(application) |
                                             G_APPLICATION_NON_UNIQUE));
    if (!g_application_register(application, nullptr, &error)) g_clear_error(&error);
    return {InstanceRole::unguarded, 0};
  }
  if (!g_application_get_is_remote(application)) return {InstanceRole::primary, 0};
  // A running copy holds the name: g_application_run now only forwards the command
  // line to it and returns that copy's answer, without opening a display.
  const int status =
      g_application_run(application, static_cast<int>(argv.size()), argv.data());
  return {InstanceRole::handed_over, status};
}

std::string to_utf8_text(std::string_view bytes) {
  const GCharPtr valid(g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size())));
  return valid.get();
}

Handover handover_from(GApplicationCommandLine* command_line) {
  Handover handover;
  int count = 0;
  gchar** arguments = g_application_command_line_get_arguments(command_line, &count);
  for (int i = 0; i < count; ++i) handover.arguments.push_back(to_utf8_text(arguments[i]));
  g_strfreev(arguments);
  if (const char* directory = g_application_command_line_get_cwd(command_line)) {
    handover.working_directory = to_utf8_text(directory);
  }
  return handover;
}

SecondLaunchDelivery::SecondLaunchDelivery(host::SecondLaunchHandler handler)
    : handler_(std::move(handler)), thread_([this] { deliver_all(); }) {}

SecondLaunchDelivery::~SecondLaunchDelivery() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void SecondLaunchDelivery::queue(Handover handover) {
  {
    const std::lock_guard lock(mutex_);
    if (stopping_) return;
    queued_.push_back(std::move(handover));
  }
  wake_.notify_one();
}

void SecondLaunchDelivery::deliver_all() {
  for (;;) {
    Handover next;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
      if (stopping_) return;
      next = std::move(queued_.front());
      queued_.pop_front();
    }
    if (handler_) handler_(std::move(next.arguments), std::move(next.working_directory));
  }
}

}  // namespace corvan::gtk
