#pragma once
// The deep-link receiver's start-up URLs on Linux: the arguments of the first launch
// (argument 0 excluded) that are absolute URLs of the program's declared scheme, as
// the desktop entry's "%u" hands them over.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvan::gtk {

std::vector<std::string> startup_urls(std::span<const std::string> arguments,
                                      std::string_view scheme);

}  // namespace corvan::gtk
