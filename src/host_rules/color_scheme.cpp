#include "host_rules/color_scheme.h"

namespace corvan::host_rules {

std::optional<bool> dark_style_from_color_scheme(std::optional<std::int64_t> color_scheme) {
  if (!color_scheme) return std::nullopt;
  switch (*color_scheme) {
    case 1: return true;
    case 2: return false;
    default: return std::nullopt;  // 0, or a value of a later portal that this program cannot read
  }
}

}  // namespace corvan::host_rules
