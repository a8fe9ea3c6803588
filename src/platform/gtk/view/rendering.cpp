/*
 * Looks for a GPU by file name alone, opening no device, and derives process sharing from the
 * answer.
 */
#include "platform/gtk/view/rendering.h"

#include <filesystem>
#include <system_error>

namespace corvan::gtk {

bool has_render_node(const std::string& directory) {
  std::error_code error;
  // A missing or unreadable directory sets error instead of throwing, and counts as no render
  // node.
  for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
       entry.increment(error)) {
    if (entry->path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

bool gpu_rendering_available() { return has_render_node("/dev/dri"); }

bool windows_share_web_process(bool gpu_rendering) { return !gpu_rendering; }

}  // namespace corvan::gtk
