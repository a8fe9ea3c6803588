#pragma once
// The command table: the seven commands by exact name, their argument decoding,
// behaviour and answer (JSON result text or error text).

#include <string_view>

#include "commands/worker_pool.h"
#include "host/app_config.h"
#include "host/host.h"
#include "popouts/popout_file.h"
#include "prefs/state_writer.h"

namespace corvan::commands {

inline constexpr std::string_view kShuttingDown = "the program is shutting down";
inline constexpr std::string_view kCommandFailed = "the command failed";

// What the commands work with; all of it outlives every call, and the worker pool
// is joined before the rest goes.
struct CommandContext {
  const AppConfig& config;
  host::Host& host;
  popouts::PopoutFile& popouts;
  prefs::StateWriter& state_writer;
  WorkerPool& workers;
};

// Called on the main thread with one call that the access check let through. For
// one of the seven names it answers through `reply` exactly once and gives true:
// open_popout later, from a worker thread (or, when the pool ends before the call
// has started, from the thread that ends it, with kShuttingDown and nothing saved);
// the others before returning. For any
// other name it gives false and leaves `reply` alone.
bool dispatch_command(const CommandContext& context, const host::CommandCall& call, host::Reply reply);

}  // namespace corvan::commands
