#include "launcher/version_option.h"

#include <string_view>

namespace corvan::launcher {

bool asks_for_version(std::span<const char* const> arguments) {
  // Alone only: a launch with further arguments (a sign-in URL, say) is a hand-over.
  return arguments.size() == 2 && arguments[1] != nullptr && std::string_view(arguments[1]) == "--version";
}

}  // namespace corvan::launcher
