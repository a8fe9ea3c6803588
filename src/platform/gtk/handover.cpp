#include "platform/gtk/handover.h"

#include <string>

#include <gio/gio.h>

#include "platform/gtk/gobject_ptr.h"

namespace corvan::gtk {

std::optional<int> hand_over_command_line(std::string_view application_id, std::span<char*> argv) {
  const std::string id(application_id);
  if (!g_application_id_is_valid(id.c_str())) return std::nullopt;
  const auto application = adopt(g_application_new(id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
  GError* error = nullptr;
  if (!g_application_register(application.get(), nullptr, &error)) {
    g_clear_error(&error);
    return std::nullopt;
  }
  // Registered as primary: the running copy ended since the probe. Dropping the
  // application releases the name for the real primary.
  if (!g_application_get_is_remote(application.get())) return std::nullopt;
  return g_application_run(application.get(), static_cast<int>(argv.size()), argv.data());
}

}  // namespace corvan::gtk
