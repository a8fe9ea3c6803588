#pragma once
// A later launch's hand-over to the running copy. The running copy is a
// GApplication with a command line of its own; this speaks its remote command-line
// call directly (org.gtk.Application.CommandLine: the arguments, argument 0
// included, and the working directory as raw bytes), on the connection the probe
// already opened. Going through a GApplication of our own would cost a
// registration and a read of the copy's actions first, two more round trips to its
// main loop. GIO only: the launcher calls it before anything of GTK loads.

#include <optional>
#include <span>
#include <string_view>

#include <gio/gio.h>

namespace corvan::gtk {

// Forwards the command line to the copy that owns application_id and gives its
// answer; nullopt when no copy owns the name any more, or the call failed.
std::optional<int> hand_over_command_line(GDBusConnection* bus, std::string_view application_id,
                                          std::span<char*> argv);

}  // namespace corvan::gtk
