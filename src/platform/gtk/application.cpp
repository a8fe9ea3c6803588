/*
 * Runs a GTK application and sorts the command lines it receives: the first local one starts this
 * program, and the others are passed on as later launches. The signal handler and the two Unix
 * signal sources exist only while run is in g_application_run.
 */
#include "platform/gtk/application.h"

#include <array>
#include <csignal>
#include <utility>

#include <glib-unix.h>

namespace corvan::gtk {

Application::Application(std::string_view application_id) {
  const std::string id(application_id);
  application_ = adopt(gtk_application_new(
      g_application_id_is_valid(id.c_str()) ? id.c_str() : nullptr,
      G_APPLICATION_HANDLES_COMMAND_LINE));
}

Application::~Application() = default;

int Application::run(std::span<char*> argv, Launches launches) {
  launches_ = std::move(launches);
  const SignalConnection command_line(
      application_.get(), g_signal_connect(application_.get(), "command-line",
                                           G_CALLBACK(&Application::on_command_line), this));
  // The session ends a program with SIGTERM; that is a quit like any other.
  std::array<guint, 2> quit_sources{g_unix_signal_add(SIGTERM, &Application::on_quit_signal, this),
                                    g_unix_signal_add(SIGINT, &Application::on_quit_signal, this)};
  const int status = g_application_run(gapplication(), static_cast<int>(argv.size()), argv.data());
  for (const guint source : quit_sources) g_source_remove(source);
  return status;
}

int Application::on_command_line(GApplication*, GApplicationCommandLine* command_line,
                                 gpointer data) {
  auto& self = *static_cast<Application*>(data);
  // A remote command line is never taken as this copy's own, even when it comes first.
  if (!g_application_command_line_get_is_remote(command_line) && !self.own_launch_seen_) {
    self.own_launch_seen_ = true;
    if (self.launches_.own) self.launches_.own();
  } else if (self.launches_.later) {
    self.launches_.later(handover_from(command_line));
  }
  return 0;
}

gboolean Application::on_quit_signal(gpointer data) {
  g_application_quit(static_cast<Application*>(data)->gapplication());
  // Keeps the source alive, so that run can still remove it by its id.
  return G_SOURCE_CONTINUE;
}

}  // namespace corvan::gtk
