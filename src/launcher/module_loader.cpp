#include "launcher/module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <climits>

namespace corvan::launcher {

namespace {

// Plain system calls: the launcher stays small, and std::filesystem would bring in
// most of the C++ library it links statically.
std::string executable_directory() {
  char self[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (length <= 0) return ".";
  const std::string path(self, static_cast<std::size_t>(length));
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::variant<LoadedModule, std::string> load_gtk_module() {
  const std::string directory = executable_directory();
  // Installed first; the build tree keeps the module beside the program.
  const std::array<std::string, 2> candidates{
      directory + "/" CORVAN_MODULE_RELATIVE_DIR "/" CORVAN_MODULE_FILE,
      directory + "/" CORVAN_MODULE_FILE};
  for (const auto& path : candidates) {
    if (::access(path.c_str(), F_OK) != 0) continue;
    // Never closed: the module is the rest of the program.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return std::string(dlerror());
    void* entry = dlsym(module, CORVAN_PRIMARY_ENTRY);
    if (entry == nullptr) return std::string(dlerror());
    return LoadedModule{reinterpret_cast<CorvanRunPrimary>(entry)};
  }
  return std::string("cannot find " CORVAN_MODULE_FILE);
}

}  // namespace corvan::launcher
