/*
 * Parses a command's argument text once, in the constructor, then checks and converts one member
 * per getter call. Problems are stored, not thrown, so a caller runs its getters and must ask ok()
 * before using any of the values. The order of the getter calls decides which of several problems
 * is reported.
 */
#include "commands/arguments.h"

namespace corvan::commands {

namespace {

bool is_blank(std::string_view text) {
  return text.find_first_not_of(" \t\n\r") == std::string_view::npos;
}

}  // namespace

ArgumentReader::ArgumentReader(std::string_view command, std::string_view args_json)
    : command_(command), arguments_(json::Json::object()) {
  if (is_blank(args_json)) return;
  auto parsed = json::parse_strict(args_json);
  if (parsed && parsed->is_object()) {
    arguments_ = std::move(*parsed);
  } else if (!parsed || !parsed->is_null()) {
    // Reached for text that does not parse and for arrays, strings, numbers and booleans. A
    // literal null passes by and leaves the empty object from the initializer, so member() always
    // searches an object.
    fail("the arguments must be one JSON object");
  }
}

void ArgumentReader::fail(std::string detail) {
  // A wrong "h" in open_popout reads: invalid args for command open_popout: "h" must be a number.
  if (!error_) error_ = "invalid args for command " + command_ + ": " + detail;
}

void ArgumentReader::wrong_type(std::string_view key, std::string_view type) {
  fail("\"" + std::string(key) + "\" must be " + std::string(type));
}

// Required getters pass false, so {"key": null} is a wrong type, not a missing key; optional ones
// pass true, so {"w": null} counts as not given.
const json::Json* ArgumentReader::member(std::string_view key, bool null_is_absent) {
  auto it = arguments_.find(key);
  if (it == arguments_.end() || (null_is_absent && it->is_null())) return nullptr;
  return &*it;
}

std::string ArgumentReader::required_string(std::string_view key) {
  if (error_) return {};
  const json::Json* value = member(key, false);
  if (value == nullptr) {
    fail("missing required key \"" + std::string(key) + "\"");
    return {};
  }
  if (!value->is_string()) {
    wrong_type(key, "a string");
    return {};
  }
  return value->get<std::string>();
}

bool ArgumentReader::required_bool(std::string_view key) {
  if (error_) return false;
  const json::Json* value = member(key, false);
  if (value == nullptr) {
    fail("missing required key \"" + std::string(key) + "\"");
    return false;
  }
  if (!value->is_boolean()) {
    wrong_type(key, "a boolean");
    return false;
  }
  return value->get<bool>();
}

std::optional<double> ArgumentReader::optional_number(std::string_view key) {
  if (error_) return std::nullopt;
  const json::Json* value = member(key, true);
  if (value == nullptr) return std::nullopt;
  if (!value->is_number()) {
    wrong_type(key, "a number");
    return std::nullopt;
  }
  return value->get<double>();
}

std::optional<bool> ArgumentReader::optional_bool(std::string_view key) {
  if (error_) return std::nullopt;
  const json::Json* value = member(key, true);
  if (value == nullptr) return std::nullopt;
  if (!value->is_boolean()) {
    wrong_type(key, "a boolean");
    return std::nullopt;
  }
  return value->get<bool>();
}

}  // namespace corvan::commands
