#pragma once
// Reading a test data file as JSON.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace corvan::url_conformance {

// JSON text with every lone surrogate escape (\uD800 without its pair, or a stray
// \uDC00) replaced by \uFFFD: the test data uses them, a JavaScript string would
// carry them, and the URL API turns them into U+FFFD before parsing.
std::string replace_lone_surrogate_escapes(std::string_view json_text);

// The file parsed as JSON; nullopt (with a message on stderr) when it cannot be
// read or is not JSON.
std::optional<nlohmann::json> read_json_file(const std::string& path);

// A string as a JSON literal, for messages (control characters escaped).
std::string json_quoted(std::string_view text);

}  // namespace corvan::url_conformance
