#include "shell/startup.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "commands/dispatch.h"
#include "deeplink/second_launch.h"
#include "popouts/popout_events.h"
#include "prefs/main_window.h"
#include "prefs/page_zoom.h"
#include "shell/guarded.h"
#include "shell/program.h"
#include "shell/setup_step.h"

namespace corvan::shell {

namespace {

[[noreturn]] void fail_to_start(std::string_view product_name, std::string_view description) {
  std::string message = "error while running ";
  message += product_name;
  message += ": ";
  message += description;
  message += '\n';
  // Straight to the descriptor: nothing buffered is lost by the _Exit below.
  std::string_view rest = message;
  while (!rest.empty()) {
    ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  // A failure, not a crash: status 1, no core dump. _Exit runs no exit handlers and
  // destructors, which threads that GTK or the bus may have started could still use.
  std::_Exit(1);
}

}  // namespace

int run_program(host::Host& host, const AppConfig& config) {
  // The handlers that run on the main thread hold the program weakly: should the
  // host call one after run() has returned, it finds the program gone and does nothing.
  auto program = std::make_shared<Program>(config, host);
  std::weak_ptr<Program> weak = program;

  host.register_single_instance(
      [&host, &config](std::vector<std::string> args, std::string working_directory) {
        guarded([&] { deeplink::on_second_launch(host, config, args, working_directory); });
      });
  host.register_deep_link_receiver(config.deep_link_scheme);
  host.register_command_handler([weak](const host::CommandCall& call, host::Reply reply) {
    auto alive = weak.lock();
    if (!alive) return false;
    bool handled = false;
    guarded([&] { handled = commands::dispatch_command(alive->command_context(), call, reply); });
    return handled;
  });
  host.register_window_event_handler([weak](const host::WindowEvent& event) {
    auto alive = weak.lock();
    if (!alive) return;
    guarded([&] {
      auto context = alive->popout_context();
      popouts::on_popout_window_event(context, event);
    });
    guarded([&] { prefs::on_main_window_event(alive->host, alive->state_writer, alive->config, event); });
    guarded([&] {
      prefs::save_main_window_geometry(alive->host, alive->state_writer, alive->config,
                                       alive->main_window, event);
    });
  });
  host.register_setup([weak] {
    auto alive = weak.lock();
    if (!alive) return;
    guarded([&] { run_setup_step(*alive); });
  });
  // Beyond the configuration: the main window opens as the user left it.
  host.register_main_window_options([weak](host::WindowOptions configured) {
    auto alive = weak.lock();
    if (!alive) return configured;
    host::WindowOptions options = configured;
    guarded([&] {
      options = prefs::main_window_options(alive->host, alive->state_writer, alive->config, configured);
    });
    return options;
  });

  const host::BuildResult built = host.build(config);
  switch (built.outcome) {
    case host::BuildOutcome::failed:
      fail_to_start(config.product_name, built.error);
    case host::BuildOutcome::handed_over:
      return 0;
    case host::BuildOutcome::built:
      break;
  }
  return host.run();
}

}  // namespace corvan::shell
