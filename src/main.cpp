// The program's entry, the launcher: GLib and GIO only. A launch that a running
// copy takes over ends here, quickly and without a display; otherwise the GTK
// module is loaded and runs the primary copy.

#include <cstdio>
#include <cstdlib>
#include <span>
#include <variant>

#include "platform/gtk/handover.h"
#include "platform/gtk/module_loader.h"
#include "platform/gtk/running_copy_probe.h"

int main(int argc, char** argv) {
  using corvan::gtk::RunningCopy;
  // Its bus connection is held for the whole run, so that the hand-over or the
  // primary's registration reuses it.
  auto probe = corvan::gtk::probe_running_copy(CORVAN_BUNDLE_ID);
  RunningCopy running_copy = probe.found;
  if (running_copy == RunningCopy::answering) {
    if (corvan::gtk::hand_over_command_line(probe.bus.get(), CORVAN_BUNDLE_ID,
                                            std::span(argv, argc))) {
      return 0;
    }
    running_copy = RunningCopy::none;  // it ended meanwhile: become the running copy
  }
  auto module = corvan::gtk::load_gtk_module();
  if (const auto* error = std::get_if<std::string>(&module)) {
    std::fprintf(stderr, "error while running %s: %s\n", CORVAN_PRODUCT_NAME, error->c_str());
    std::fflush(stderr);
    std::abort();
  }
  return std::get<corvan::gtk::LoadedModule>(module).run_primary(argc, argv,
                                                                 static_cast<int>(running_copy));
}
