#include "commands/dispatch.h"

#include <array>
#include <string>
#include <utility>

#include "commands/arguments.h"
#include "json/json.h"
#include "popouts/main_thread_call.h"
#include "popouts/popout_commands.h"
#include "prefs/app_icon.h"

namespace corvan::commands {

namespace {

using host::CommandAnswer;

CommandAnswer result(const json::Json& value) { return {true, json::write_compact(value)}; }
CommandAnswer error(std::string_view text) { return {false, std::string(text)}; }

void send(const host::Reply& reply, CommandAnswer answer) {
  try {
    reply(std::move(answer));
  } catch (...) {
    // The host's reply failed; there is nobody else to tell.
  }
}

popouts::PopoutContext popout_context(const CommandContext& context) {
  return {context.config, context.host, context.popouts};
}

CommandAnswer open_popout(const CommandContext& context, std::string_view args_json) {
  ArgumentReader args("open_popout", args_json);
  popouts::OpenRequest request;
  request.key = args.required_string("key");
  request.path = args.required_string("path");
  request.title = args.required_string("title");
  request.w = args.optional_number("w");
  request.h = args.optional_number("h");
  request.on_top = args.optional_bool("onTop");
  if (!args.ok()) return error(args.error());
  auto pc = popout_context(context);
  if (auto failure = popouts::open_popout(pc, request)) return error(*failure);
  return result(nullptr);
}

// Whether the main loop still runs: a task queued to it either runs, or is
// destroyed unrun once the loop has ended.
bool main_loop_runs(host::Host& host) {
  return popouts::call_on_main<bool>(host, [] { return true; }).has_value();
}

// open_popout as a worker runs it. The pool abandons what has not started when it
// ends, but the main loop ends first: a task that a worker takes up after that must
// not save a record for a window that can no longer open (it would come back at the
// next start), so it first makes sure the loop is still there.
CommandAnswer open_popout_on_worker(const CommandContext& context, std::string_view args_json) {
  if (!main_loop_runs(context.host)) return error(kShuttingDown);
  return open_popout(context, args_json);
}

CommandAnswer close_popout(const CommandContext& context, std::string_view args_json) {
  ArgumentReader args("close_popout", args_json);
  std::string key = args.required_string("key");
  if (!args.ok()) return error(args.error());
  auto pc = popout_context(context);
  popouts::close_popout(pc, key);
  return result(nullptr);
}

CommandAnswer list_popouts(const CommandContext& context, std::string_view args_json) {
  ArgumentReader args("list_popouts", args_json);
  if (!args.ok()) return error(args.error());
  auto pc = popout_context(context);
  return result(popouts::list_popouts(pc));
}

CommandAnswer restore_popouts(const CommandContext& context, std::string_view args_json) {
  ArgumentReader args("restore_popouts", args_json);
  if (!args.ok()) return error(args.error());
  auto pc = popout_context(context);
  return result(popouts::restore_popouts(pc));
}

CommandAnswer set_popout_on_top(const CommandContext& context, std::string_view args_json) {
  ArgumentReader args("set_popout_on_top", args_json);
  std::string key = args.required_string("key");
  bool on_top = args.required_bool("onTop");
  if (!args.ok()) return error(args.error());
  auto pc = popout_context(context);
  if (auto failure = popouts::set_popout_on_top(pc, key, on_top)) return error(*failure);
  return result(nullptr);
}

CommandAnswer get_app_icon(const CommandContext& context, std::string_view args_json) {
  ArgumentReader args("get_app_icon", args_json);
  if (!args.ok()) return error(args.error());
  return result(std::string(prefs::get_app_icon(context.state_writer, context.config)));
}

CommandAnswer set_app_icon(const CommandContext& context, std::string_view args_json) {
  ArgumentReader args("set_app_icon", args_json);
  std::string variant = args.required_string("variant");
  if (!args.ok()) return error(args.error());
  auto outcome = prefs::set_app_icon(context.host, context.state_writer, context.config, variant);
  if (!outcome.variant) return error(outcome.error);
  return result(std::string(*outcome.variant));
}

using Command = CommandAnswer (*)(const CommandContext&, std::string_view);

struct Entry {
  std::string_view name;
  Command run;
};

// Every command but open_popout, which runs on a worker.
constexpr std::array<Entry, 6> kMainThreadCommands = {{
    {"close_popout", close_popout},
    {"list_popouts", list_popouts},
    {"restore_popouts", restore_popouts},
    {"set_popout_on_top", set_popout_on_top},
    {"get_app_icon", get_app_icon},
    {"set_app_icon", set_app_icon},
}};

CommandAnswer run_guarded(Command command, const CommandContext& context, std::string_view args_json) {
  try {
    return command(context, args_json);
  } catch (...) {
    return error(kCommandFailed);
  }
}

}  // namespace

bool dispatch_command(const CommandContext& context, const host::CommandCall& call, host::Reply reply) {
  if (call.name == "open_popout") {
    auto run = [context, args_json = call.args_json, reply]() {
      send(reply, run_guarded(open_popout_on_worker, context, args_json));
    };
    // Not started when the pool ended: nothing is saved, the page hears why.
    auto abandon = [reply]() { send(reply, error(kShuttingDown)); };
    if (!context.workers.post(std::move(run), std::move(abandon))) send(reply, error(kShuttingDown));
    return true;
  }
  for (const Entry& entry : kMainThreadCommands) {
    if (call.name == entry.name) {
      send(reply, run_guarded(entry.run, context, call.args_json));
      return true;
    }
  }
  return false;
}

}  // namespace corvan::commands
