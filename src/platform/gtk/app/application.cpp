/*
 * Wraps a GtkApplication and turns its signals into the callbacks given to run(). The handlers are
 * static functions that get the Application back through their data pointer, so the object must
 * stay alive while the loop runs. The quit action and both Unix signals end in quit(), after which
 * GLib emits "shutdown" and run() returns the status.
 */
#include "platform/gtk/app/application.h"

#include <array>
#include <csignal>
#include <utility>

#include <glib-unix.h>

#include "platform/gtk/keys/standard_keys.h"

namespace corvan::gtk {

Application::Application(std::string_view application_id) {
  const std::string id(application_id);
  // An invalid id becomes null, which GTK accepts: the application then runs without an id, and so
  // without uniqueness.
  application_ = adopt(gtk_application_new(
      g_application_id_is_valid(id.c_str()) ? id.c_str() : nullptr,
      G_APPLICATION_HANDLES_COMMAND_LINE));
  const GActionEntry quit_entry[] = {{kQuitAction, &Application::on_quit_action, nullptr, nullptr, nullptr, {}}};
  g_action_map_add_action_entries(G_ACTION_MAP(application_.get()), quit_entry,
                                  G_N_ELEMENTS(quit_entry), this);
}

Application::~Application() = default;

int Application::run(std::span<char*> argv, Launches launches) {
  launches_ = std::move(launches);
  // Only now: GTK resolves "<Primary>" through the keymap of the display it has opened.
  set_standard_accelerators(application_.get());
  const SignalConnection command_line(
      application_.get(), g_signal_connect(application_.get(), "command-line",
                                           G_CALLBACK(&Application::on_command_line), this));
  const SignalConnection shutdown_signal(
      application_.get(), g_signal_connect(application_.get(), "shutdown",
                                           G_CALLBACK(&Application::on_shutdown), this));
  // The session ends a program with SIGTERM; that is a quit like any other.
  std::array<guint, 2> quit_sources{g_unix_signal_add(SIGTERM, &Application::on_quit_signal, this),
                                    g_unix_signal_add(SIGINT, &Application::on_quit_signal, this)};
  const int status = g_application_run(gapplication(), static_cast<int>(argv.size()), argv.data());
  // on_quit_signal keeps its source installed, so both must be removed here or they would go on
  // pointing at this object.
  for (const guint source : quit_sources) g_source_remove(source);
  return status;
}

int Application::on_command_line(GApplication*, GApplicationCommandLine* command_line,
                                 gpointer data) {
  auto& self = *static_cast<Application*>(data);
  // Only the first local command line counts as the own launch; a remote one arriving earlier goes
  // to later and leaves the flag unset. The flag is set even when own is empty.
  if (!g_application_command_line_get_is_remote(command_line) && !self.own_launch_seen_) {
    self.own_launch_seen_ = true;
    if (self.launches_.own) self.launches_.own();
  } else if (self.launches_.later) {
    self.launches_.later(handover_from(command_line));
  }
  // For the local launch this becomes the exit status that g_application_run returns.
  return 0;
}

void Application::quit() { g_application_quit(gapplication()); }

gboolean Application::on_quit_signal(gpointer data) {
  static_cast<Application*>(data)->quit();
  return G_SOURCE_CONTINUE;
}

void Application::on_quit_action(GSimpleAction*, GVariant*, gpointer data) {
  static_cast<Application*>(data)->quit();
}

void Application::on_shutdown(GApplication*, gpointer data) {
  auto& self = *static_cast<Application*>(data);
  if (self.launches_.ended) self.launches_.ended();
}

}  // namespace corvan::gtk
