#pragma once
// The one option the program answers itself, as programs on the desktop do: asked
// for its version, it prints its name and version and ends, without looking for a
// running copy or opening a window. Any other command line goes to the program (or
// to its running copy) as it is.

#include <span>

namespace corvan::launcher {

// Whether the command line (argument 0 included) is exactly the program's name and
// "--version".
bool asks_for_version(std::span<const char* const> arguments);

}  // namespace corvan::launcher
