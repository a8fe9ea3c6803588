/*
 * Checks decode_bridge_message, which turns the text a page posts into either a BridgeCall or a
 * BridgeRefusal. Accepted texts are read back through command and args_json; most refused ones go
 * through refusal_of, which reduces the result to one comparable text. Together the tables fix an
 * order of judgement: a text that does not parse or lacks the right token gets kRefusedCall, and a
 * bad command or bad arguments are named as such once the token has matched.
 */
#include "platform/gtk/bridge/bridge_message.h"

#include <string>

#include <gtest/gtest.h>

#include "json/json.h"

namespace corvan::gtk {
namespace {

constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";

// Gives "(accepted)" when the variant holds a call, so a message wrongly let through shows up as a
// plain mismatch in the comparison instead of a null dereference.
std::string refusal_of(std::string_view text) {
  const auto decoded = decode_bridge_message(text, kToken);
  const auto* refusal = std::get_if<BridgeRefusal>(&decoded);
  return refusal ? refusal->text : "(accepted)";
}

TEST(BridgeMessage, DecodesCommandAndArguments) {
  const auto decoded = decode_bridge_message(
      R"({"token":"0123456789abcdef0123456789abcdef","command":"open_popout",)"
      R"("args":{"key":"k","w":1.5,"onTop":null,"nested":{"b":[1,"x"],"a":true}}})",
      kToken);
  const auto* call = std::get_if<BridgeCall>(&decoded);
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->command, "open_popout");
  // The arguments are compared as parsed values, not as text, so spacing in args_json does not
  // matter here.
  const auto args = json::parse_strict(call->args_json);
  ASSERT_TRUE(args.has_value());
  EXPECT_EQ(*args, json::Json::parse(R"({"key":"k","w":1.5,"onTop":null,"nested":{"b":[1,"x"],"a":true}})"));
}

TEST(BridgeMessage, MissingOrNullArgumentsBecomeAnEmptyObject) {
  for (const std::string text :
       {R"({"token":"0123456789abcdef0123456789abcdef","command":"list_popouts"})",
        R"({"token":"0123456789abcdef0123456789abcdef","command":"list_popouts","args":null})"}) {
    const auto decoded = decode_bridge_message(text, kToken);
    const auto* call = std::get_if<BridgeCall>(&decoded);
    ASSERT_NE(call, nullptr) << text;
    EXPECT_EQ(call->command, "list_popouts");
    EXPECT_EQ(call->args_json, "{}");
  }
}

TEST(BridgeMessage, RefusesMessagesWithoutTheRightToken) {
  // The tokens miss kToken in different ways: absent, empty, last digit e for f, one digit too
  // many, the first 16 of 32 digits, upper case, a number, null. A prefix match or a case-blind
  // comparison would let some of them pass.
  const std::string cases[] = {
      R"({"command":"list_popouts","args":{}})",
      R"({"token":"","command":"list_popouts","args":{}})",
      R"({"token":"0123456789abcdef0123456789abcdee","command":"list_popouts","args":{}})",
      R"({"token":"0123456789abcdef0123456789abcdef0","command":"list_popouts","args":{}})",
      R"({"token":"0123456789abcdef","command":"list_popouts","args":{}})",
      R"({"token":"0123456789ABCDEF0123456789ABCDEF","command":"list_popouts","args":{}})",
      R"({"token":123,"command":"list_popouts","args":{}})",
      R"({"token":null,"command":"list_popouts","args":{}})",
  };
  for (const auto& text : cases) EXPECT_EQ(refusal_of(text), kRefusedCall) << text;
}

TEST(BridgeMessage, AnEmptyExpectedTokenAcceptsNothing) {
  const auto decoded = decode_bridge_message(R"({"token":"","command":"list_popouts"})", "");
  EXPECT_TRUE(std::holds_alternative<BridgeRefusal>(decoded));
}

// An array around an object with the right token still gets kRefusedCall: the token counts only in
// a top-level object.
TEST(BridgeMessage, RefusesMalformedMessages) {
  const struct {
    std::string text;
    std::string_view refusal;
  } cases[] = {
      {"", kRefusedCall},
      {"not json", kRefusedCall},
      {R"("a string")", kRefusedCall},
      {R"([{"token":"0123456789abcdef0123456789abcdef"}])", kRefusedCall},
      {R"({"token":"0123456789abcdef0123456789abcdef","command":"x"} trailing)", kRefusedCall},
      {R"({"token":"0123456789abcdef0123456789abcdef"})", kMalformedCall},
      {R"({"token":"0123456789abcdef0123456789abcdef","command":null})", kMalformedCall},
      {R"({"token":"0123456789abcdef0123456789abcdef","command":7})", kMalformedCall},
      {R"({"token":"0123456789abcdef0123456789abcdef","command":"x","args":[1]})", kArgsNotObject},
      {R"({"token":"0123456789abcdef0123456789abcdef","command":"x","args":"{}"})", kArgsNotObject},
      {R"({"token":"0123456789abcdef0123456789abcdef","command":"x","args":3})", kArgsNotObject},
      {R"({"token":"0123456789abcdef0123456789abcdef","command":"x","args":false})", kArgsNotObject},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal_of(c.text), c.refusal) << c.text;
}

}  // namespace
}  // namespace corvan::gtk
