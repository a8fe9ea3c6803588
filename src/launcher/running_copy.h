#pragma once
// Looks for a running copy of the program on the session bus and hands a later
// launch's command line over to it. The running copy is a GApplication: it owns the
// application id as a bus name and takes a later command line as its remote
// command-line call (org.gtk.Application.CommandLine). Never for long: a bus that
// accepts but never answers, or a frozen copy, must not hold a launch up.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/bus_address.h"
#include "launcher/session_bus.h"

namespace corvan::launcher {

enum class RunningCopy {
  none,         // no copy holds the name: become the running copy
  answering,    // a copy holds it and answers: hand over to it
  silent,       // a copy holds it but does not answer in time (frozen): go on alone
  unreachable,  // no session bus, or one that does not answer: go on alone, without it
};

struct Probe {
  RunningCopy found = RunningCopy::unreachable;
  std::optional<SessionBus> bus;  // open unless unreachable
};

// Probes the bus at sockets for the owner of application_id.
Probe probe_running_copy(const std::vector<UnixSocketAddress>& sockets,
                         std::string_view application_id);

// Forwards the command line (argument 0 included) and the working directory (left
// out when empty) to the copy that owns application_id, and gives its answer;
// nullopt when no copy owns the name any more, or the call failed.
std::optional<int> hand_over_command_line(SessionBus& bus, std::string_view application_id,
                                          std::span<const char* const> argv,
                                          std::string_view working_directory);

// The object path under which GApplication exports an application id: dots become
// slashes and hyphens underscores.
std::string application_object_path(std::string_view application_id);

}  // namespace corvan::launcher
