#pragma once
// The program's objects for the life of the process: what the handlers registered
// with the host work with. run_program owns it; nothing of it is global.

#include <string>

#include "commands/dispatch.h"
#include "commands/worker_pool.h"
#include "host/app_config.h"
#include "host/host.h"
#include "popouts/popout_file.h"
#include "popouts/popout_windows.h"

namespace corvan::shell {

inline constexpr std::size_t kWorkerThreads = 2;

struct Program {
  Program(const AppConfig& program_config, host::Host& program_host)
      : config(program_config), host(program_host), popouts(std::string(program_config.bundle_id)),
        workers(kWorkerThreads) {}

  commands::CommandContext command_context() { return {config, host, popouts, workers}; }
  popouts::PopoutContext popout_context() { return {config, host, popouts}; }

  const AppConfig& config;
  host::Host& host;
  popouts::PopoutFile popouts;
  // Last, so that it is joined first: its tasks use everything above.
  commands::WorkerPool workers;
};

}  // namespace corvan::shell
