#pragma once
// The program's start-up: registrations in order, build, run.

#include "host/app_config.h"
#include "host/host.h"

namespace corvan::shell {

// Makes the five registrations, builds the application and runs it. Returns the
// process exit status (0 when this launch was handed over to a running copy). A
// failed build writes "error while running <product>: <description>" to standard
// error and terminates the process abnormally.
int run_program(host::Host& host, const AppConfig& config);

}  // namespace corvan::shell
