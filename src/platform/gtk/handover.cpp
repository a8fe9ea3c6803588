#include "platform/gtk/handover.h"

#include <string>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/running_copy_probe.h"

namespace corvan::gtk {

namespace {

// Where the copy would send printed output; it prints none, so nothing is exported.
constexpr const char* kCommandLinePath = "/org/gtk/Application/CommandLine";

GVariant* command_line_call(std::span<char*> argv) {
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE("aay"));
  for (const char* argument : argv) {
    g_variant_builder_add_value(&arguments, g_variant_new_bytestring(argument));
  }
  GVariantBuilder platform_data;
  g_variant_builder_init(&platform_data, G_VARIANT_TYPE("a{sv}"));
  const GCharPtr directory(g_get_current_dir());
  if (directory) {
    g_variant_builder_add(&platform_data, "{sv}", "cwd", g_variant_new_bytestring(directory.get()));
  }
  return g_variant_new("(oaaya{sv})", kCommandLinePath, &arguments, &platform_data);
}

}  // namespace

std::optional<int> hand_over_command_line(GDBusConnection* bus, std::string_view application_id,
                                          std::span<char*> argv) {
  const std::string id(application_id);
  if (bus == nullptr || !g_application_id_is_valid(id.c_str())) return std::nullopt;
  const std::string path = application_object_path(id);
  // No time limit, as GApplication's own launcher: the copy answered the probe a
  // moment ago and answers once its command-line handler has returned.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, id.c_str(), path.c_str(), "org.gtk.Application", "CommandLine",
      command_line_call(argv), G_VARIANT_TYPE("(i)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, G_MAXINT,
      nullptr, nullptr);
  if (reply == nullptr) return std::nullopt;
  int status = 0;
  g_variant_get(reply, "(i)", &status);
  g_variant_unref(reply);
  return status;
}

}  // namespace corvan::gtk
