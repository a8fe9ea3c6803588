#pragma once
// Looks for a running copy of the program on the session bus, with GIO only (the
// launcher uses it before anything of GTK is loaded), and never for long: a bus that
// accepts but never answers, or a frozen copy, must not hold a launch up.

#include <string>
#include <string_view>

#include <gio/gio.h>

#include "platform/gtk/gobject_ptr.h"

namespace corvan::gtk {

enum class RunningCopy {
  none,         // no copy holds the name
  answering,    // a copy holds it and answers: hand over to it
  silent,       // a copy holds it but does not answer in time (frozen): go on alone
  unreachable,  // no session bus, or one that does not answer: go on alone, without it
};

struct Probe {
  RunningCopy found = RunningCopy::unreachable;
  // The session bus connection, unless unreachable. GIO shares one session bus
  // connection per process only while somebody holds it: holding this one lets the
  // hand-over or the primary's registration use it instead of connecting again.
  GObjectPtr<GDBusConnection> bus;
};

// Probes the bus for the owner of application_id. When the answer is "unreachable",
// nothing of this process may ask for the session bus again (it would block).
Probe probe_running_copy(std::string_view application_id);

// The object path under which GApplication exports an application id: dots become
// slashes and hyphens underscores.
std::string application_object_path(std::string_view application_id);

}  // namespace corvan::gtk
