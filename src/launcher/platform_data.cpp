/*
 * Turns a launch's working directory and two feedback tokens into one value whose unusable parts
 * stay unset.
 */
#include "launcher/platform_data.h"

#include "json/utf8.h"

namespace corvan::launcher {

namespace {

std::optional<std::string> token(const char* value) {
  // The null test comes first because the later ones read the string.
  if (value == nullptr || *value == '\0' || !json::is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace

PlatformData platform_data(std::string_view working_directory, const char* desktop_startup_id,
                           const char* activation_token) {
  PlatformData data;
  // No UTF-8 check here: the directory travels as bytes.
  if (!working_directory.empty()) data.cwd = std::string(working_directory);
  data.desktop_startup_id = token(desktop_startup_id);
  data.activation_token = token(activation_token);
  return data;
}

}  // namespace corvan::launcher
