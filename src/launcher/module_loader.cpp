#include "platform/gtk/module_loader.h"

#include <dlfcn.h>

#include <array>

#include <glib.h>

#include "platform/gtk/gobject_ptr.h"

namespace corvan::gtk {

namespace {

std::string executable_directory() {
  const GCharPtr self(g_file_read_link("/proc/self/exe", nullptr));
  if (!self) return ".";
  const GCharPtr directory(g_path_get_dirname(self.get()));
  return directory.get();
}

}  // namespace

std::variant<LoadedModule, std::string> load_gtk_module() {
  const std::string directory = executable_directory();
  // Installed first; the build tree keeps the module beside the program.
  const std::array<std::string, 2> candidates{
      directory + "/" CORVAN_MODULE_RELATIVE_DIR "/" CORVAN_MODULE_FILE,
      directory + "/" CORVAN_MODULE_FILE};
  std::string error = "cannot find " CORVAN_MODULE_FILE;
  for (const auto& path : candidates) {
    if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) continue;
    // Never closed: the module is the rest of the program.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return std::string(dlerror());
    void* entry = dlsym(module, CORVAN_PRIMARY_ENTRY);
    if (entry == nullptr) return std::string(dlerror());
    return LoadedModule{reinterpret_cast<CorvanRunPrimary>(entry)};
  }
  return error;
}

}  // namespace corvan::gtk
