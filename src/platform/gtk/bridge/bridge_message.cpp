/*
 * Turns the text a page posted into either a command call or a refusal to send back. The checks
 * run in a fixed order, JSON object, token, command, args, and the first that fails decides the
 * refusal, so a sender with a wrong token gets the same text as one that sent no JSON at all.
 */
#include "platform/gtk/bridge/bridge_message.h"

#include <cstddef>

#include "json/json.h"

namespace corvan::gtk {
namespace {

// Does not stop at the first differing byte, so that the time taken tells a frame
// that guesses nothing about the token.
bool same_token(std::string_view given, std::string_view expected) {
  // An empty expected token matches nothing, not even an empty given one.
  if (given.size() != expected.size() || expected.empty()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
  }
  return difference == 0;
}

}  // namespace

std::variant<BridgeCall, BridgeRefusal> decode_bridge_message(std::string_view text,
                                                              std::string_view expected_token) {
  const auto message = json::parse_strict(text);
  if (!message || !message->is_object()) return BridgeRefusal{std::string(kRefusedCall)};
  const auto token = message->find("token");
  if (token == message->end() || !token->is_string() ||
      !same_token(token->get_ref<const std::string&>(), expected_token)) {
    return BridgeRefusal{std::string(kRefusedCall)};
  }
  const auto command = message->find("command");
  if (command == message->end() || !command->is_string()) {
    return BridgeRefusal{std::string(kMalformedCall)};
  }
  const auto args = message->find("args");
  // Missing and null args both end up as "{}", while an array such as [1] is refused.
  std::string args_json = "{}";
  if (args != message->end() && !args->is_null()) {
    if (!args->is_object()) return BridgeRefusal{std::string(kArgsNotObject)};
    args_json = json::write_compact(*args);
  }
  return BridgeCall{command->get<std::string>(), std::move(args_json)};
}

}  // namespace corvan::gtk
