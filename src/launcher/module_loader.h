#pragma once
// Finds and loads the program's GTK module beside the launcher: in the build tree
// it lies next to the executable, when installed under the library directory (the
// relative path is fixed when the build is configured).

#include <string>
#include <variant>

#include "host/module_entry.h"

namespace corvan::launcher {

struct LoadedModule {
  CorvanRunPrimary run_primary = nullptr;
};

// The module's entry, or the loader's error text.
std::variant<LoadedModule, std::string> load_gtk_module();

}  // namespace corvan::launcher
