// The program's entry, the launcher: the C library and sd-bus only. A launch that a
// running copy takes over ends here, quickly and without a display; otherwise the
// GTK module is loaded and runs the primary copy.

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <variant>

#include "launcher/module_loader.h"
#include "launcher/platform_data.h"
#include "launcher/running_copy.h"

namespace {

// Empty when it cannot be told (the running copy then gets none).
std::string working_directory() {
  char directory[PATH_MAX];
  return ::getcwd(directory, sizeof(directory)) != nullptr ? directory : "";
}

}  // namespace

int main(int argc, char** argv) {
  namespace launcher = corvan::launcher;
  const launcher::CommandLine command_line{
      std::span<const char* const>(argv, static_cast<std::size_t>(argc)),
      launcher::platform_data(working_directory(), std::getenv("DESKTOP_STARTUP_ID"),
                              std::getenv("XDG_ACTIVATION_TOKEN"))};
  // The session bus as sd-bus finds it; its connection is closed again before the
  // module runs, whose application registers with one of its own.
  const auto launch = launcher::hand_over_or_run_here(std::nullopt, CORVAN_BUNDLE_ID, command_line,
                                                      launcher::Bounds{});
  if (const auto* exit = std::get_if<launcher::Exit>(&launch)) {
    if (!exit->message.empty()) {
      std::fprintf(stderr, "%s: %s\n", CORVAN_PRODUCT_NAME, exit->message.c_str());
    }
    return exit->status;
  }
  auto module = launcher::load_gtk_module();
  if (const auto* error = std::get_if<std::string>(&module)) {
    std::fprintf(stderr, "error while running %s: %s\n", CORVAN_PRODUCT_NAME, error->c_str());
    return 1;
  }
  return std::get<launcher::LoadedModule>(module).run_primary(
      argc, argv, static_cast<int>(std::get<launcher::RunHere>(launch).found));
}
