#pragma once
// Pop-out keys and the window labels built from them.

#include <optional>
#include <string>
#include <string_view>

namespace corvan::popouts {

inline constexpr std::string_view kLabelPrefix = "popout-";
inline constexpr std::size_t kMaxKeyBytes = 80;

// 1 to 80 bytes, each an ASCII letter, an ASCII digit, "-" or "_".
bool is_valid_popout_key(std::string_view key);

// "popout-" followed by the key, unchecked.
std::string popout_label(std::string_view key);

// The key behind a label that begins with "popout-" (possibly empty), else nothing.
std::optional<std::string_view> popout_key_of_label(std::string_view label);

}  // namespace corvan::popouts
