#include "popouts/popout_key.h"

#include <algorithm>

namespace corvan::popouts {

namespace {

bool is_key_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

}  // namespace

// Every allowed character is ASCII, so checking bytes is checking characters: any
// byte of a multi-byte UTF-8 sequence is >= 0x80 and fails the test.
bool is_valid_popout_key(std::string_view key) {
  return !key.empty() && key.size() <= kMaxKeyBytes && std::all_of(key.begin(), key.end(), is_key_byte);
}

std::string popout_label(std::string_view key) {
  std::string label(kLabelPrefix);
  label += key;
  return label;
}

std::optional<std::string_view> popout_key_of_label(std::string_view label) {
  if (!label.starts_with(kLabelPrefix)) return std::nullopt;
  return label.substr(kLabelPrefix.size());
}

}  // namespace corvan::popouts
