#pragma once
// The framing of one command call from the page-side bridge script: a JSON text
// {"token": <the per-process token>, "command": <name>, "args": <object or null>}.
// Decoding is pure so that token checks and malformed messages are testable alone.

#include <string>
#include <string_view>
#include <variant>

namespace corvan::gtk {

struct BridgeCall {
  std::string command;
  std::string args_json;  // always a JSON object; "{}" when the page gave none
};

struct BridgeRefusal {
  std::string text;  // the rejection the page receives
};

// Texts of the bridge's own refusals.
inline constexpr std::string_view kRefusedCall = "command call refused";
inline constexpr std::string_view kMalformedCall = "malformed command call";
inline constexpr std::string_view kArgsNotObject = "command arguments must be an object";

// A message that is not such an object, or whose token differs from the expected
// one (compared in constant time), is refused before anything else is looked at.
std::variant<BridgeCall, BridgeRefusal> decode_bridge_message(std::string_view text,
                                                              std::string_view expected_token);

}  // namespace corvan::gtk
