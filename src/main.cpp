// The program's entry, the launcher: the C library only. A launch that a running
// copy takes over ends here, quickly and without a display; otherwise the GTK
// module is loaded and runs the primary copy.

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <variant>

#include "launcher/module_loader.h"
#include "launcher/running_copy.h"

namespace {

// Empty when it cannot be told (the running copy then gets none).
std::string working_directory() {
  char directory[PATH_MAX];
  return ::getcwd(directory, sizeof(directory)) != nullptr ? directory : "";
}

}  // namespace

int main(int argc, char** argv) {
  using corvan::launcher::RunningCopy;
  RunningCopy running_copy = RunningCopy::unreachable;
  {
    auto probe = corvan::launcher::probe_running_copy(
        corvan::launcher::session_bus_sockets(std::getenv("DBUS_SESSION_BUS_ADDRESS"),
                                              std::getenv("XDG_RUNTIME_DIR")),
        CORVAN_BUNDLE_ID);
    running_copy = probe.found;
    if (running_copy == RunningCopy::answering) {
      const std::span<const char* const> arguments(argv, static_cast<std::size_t>(argc));
      if (corvan::launcher::hand_over_command_line(*probe.bus, CORVAN_BUNDLE_ID, arguments,
                                                   working_directory())) {
        return 0;
      }
      running_copy = RunningCopy::none;  // it ended meanwhile: become the running copy
    }
  }  // the probe's connection closes: the running copy registers with one of its own
  auto module = corvan::launcher::load_gtk_module();
  if (const auto* error = std::get_if<std::string>(&module)) {
    std::fprintf(stderr, "error while running %s: %s\n", CORVAN_PRODUCT_NAME, error->c_str());
    std::fflush(stderr);
    std::abort();
  }
  return std::get<corvan::launcher::LoadedModule>(module).run_primary(argc, argv,
                                                                      static_cast<int>(running_copy));
}
