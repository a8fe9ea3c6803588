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
#include "prefs/main_window.h"
#include "prefs/state_writer.h"

namespace corvan::shell {

inline constexpr std::size_t kWorkerThreads = 2;

struct Program {
  Program(const AppConfig& program_config, host::Host& program_host)
      : config(program_config),
        host(program_host),
        state_writer(prefs::real_state_disk()),
        popouts(std::string(program_config.bundle_id), state_writer),
        workers(kWorkerThreads) {}

  commands::CommandContext command_context() { return {config, host, popouts, state_writer, workers}; }
  popouts::PopoutContext popout_context() { return {config, host, popouts}; }

  const AppConfig& config;
  host::Host& host;
  // Writes the state files off the main thread. Destroyed after everything that
  // saves, when run() has returned (a normal end: last window closed, quit, SIGTERM
  // or SIGINT): it writes what is pending first, within kExitFlushBound.
  prefs::StateWriter state_writer;
  // The main window's recent geometry (main thread only).
  prefs::MainWindowMemory main_window;
  popouts::PopoutFile popouts;
  // Last, so that it is joined first: its tasks use everything above.
  commands::WorkerPool workers;
};

}  // namespace corvan::shell
