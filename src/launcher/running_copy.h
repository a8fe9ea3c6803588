#pragma once
// Looks for a running copy of the program on the session bus and hands a later
// launch's command line over to it. The running copy is a GApplication: it owns the
// application id as a bus name and takes a later command line as its remote
// command-line call (org.gtk.Application.CommandLine). Every step has a bound: a bus
// that accepts but never answers, a frozen copy, or one that takes the call and
// never answers must not hold a launch up.

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "host/running_copy_found.h"
#include "launcher/bus_connection.h"
#include "launcher/platform_data.h"

namespace corvan::launcher {

using host::RunningCopy;

struct Bounds {
  std::chrono::milliseconds connect{1000};  // connecting, authenticating, Hello
  std::chrono::milliseconds probe{2000};
  // The copy answers once its command-line handler has returned, at once unless it
  // is stuck; by then it may have acted on the command line.
  std::chrono::milliseconds hand_over{10000};
};

// Reads the Busy property of the application object of the owner of application_id:
// GApplication answers it on its main loop, which is what a hand-over needs (a bare
// ping would be answered even when the copy's loop is stuck), and the bus answers
// at once when nobody owns the name. Never starts a service to own it.
RunningCopy probe_running_copy(sd_bus* bus, std::string_view application_id,
                               std::chrono::milliseconds bound);

struct CommandLine {
  std::span<const char* const> arguments;  // argument 0 included, as raw bytes
  PlatformData platform_data;
};

struct HandOver {
  enum class Outcome {
    answered,   // the copy took it; status is its answer
    no_owner,   // nobody owns the name any more: it never reached a copy
    no_answer,  // sent, and no answer within the bound, or a failure: the copy may
                // have it
    not_sent,   // the call could not be made
  };
  Outcome outcome = Outcome::not_sent;
  int status = 0;
  std::string error;  // no_answer through a failure rather than the bound: what failed
};

HandOver hand_over_command_line(sd_bus* bus, std::string_view application_id,
                                const CommandLine& command_line, std::chrono::milliseconds bound);

// What a launch does after looking for a running copy.
struct Exit {
  int status = 0;
  std::string message;  // for standard error; empty when there is nothing to say
};
struct RunHere {
  RunningCopy found = RunningCopy::unreachable;  // for the module: guarded or not
};
using Launch = std::variant<Exit, RunHere>;

// The whole check of a launch: connect (address as connect_bus takes it), probe, and
// hand over to an answering copy. The bus connection is closed when it returns, so
// that a copy that runs here registers on a connection of its own.
Launch hand_over_or_run_here(const std::optional<std::string>& address,
                             std::string_view application_id, const CommandLine& command_line,
                             const Bounds& bounds);

// The object path under which GApplication exports an application id: dots become
// slashes and hyphens underscores.
std::string application_object_path(std::string_view application_id);

}  // namespace corvan::launcher
