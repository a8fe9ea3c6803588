#pragma once
// Decoding a command's JSON arguments, one argument at a time in the command's
// order. The first problem ends decoding; its text names the command and the key.

#include <optional>
#include <string>
#include <string_view>

#include "json/json.h"

namespace corvan::commands {

class ArgumentReader {
 public:
  // The arguments must be a JSON object; empty text and null count as an object
  // without members (so a command without arguments accepts them too).
  ArgumentReader(std::string_view command, std::string_view args_json);

  // Each getter gives a default value and does nothing once decoding has failed.
  std::string required_string(std::string_view key);
  bool required_bool(std::string_view key);
  std::optional<double> optional_number(std::string_view key);
  std::optional<bool> optional_bool(std::string_view key);

  bool ok() const { return !error_; }
  // The argument error for the page; only meaningful when !ok().
  const std::string& error() const { return *error_; }

 private:
  // The member, or nothing when absent (or null, if `null_is_absent`).
  const json::Json* member(std::string_view key, bool null_is_absent);
  void fail(std::string detail);
  void wrong_type(std::string_view key, std::string_view type);

  std::string command_;
  json::Json arguments_;
  std::optional<std::string> error_;
};

}  // namespace corvan::commands
