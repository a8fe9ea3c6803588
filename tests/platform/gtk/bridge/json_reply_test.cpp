/*
 * Checks that reply_value_for_json wraps a text holding exactly one JSON value in a JavaScript
 * string without altering it, and gives null for other texts.
 */
#include "platform/gtk/bridge/json_reply.h"

#include <string>

#include <gtest/gtest.h>

namespace corvan::gtk {
namespace {

class JsonReply : public testing::Test {
 protected:
  GObjectPtr<JSCContext> context_ = adopt(jsc_context_new());
};

TEST_F(JsonReply, ResultTextTravelsUnchangedAsAString) {
  const std::string results[] = {
      "null",
      "3",
      "-2.5",
      R"("light")",
      R"("quote \" backslash \\ newline \n nul \u0000 line-sep \u2028 emoji \ud83d\ude00 é")",
      "[]",
      R"([{"key":"b","onTop":null,"open":false,"path":"/terminal/popout/b","title":"B"},)"
      R"({"key":"a","onTop":true,"open":true,"path":"/terminal/popout/a","title":"A"}])",
  };
  for (const auto& text : results) {
    const auto value = reply_value_for_json(context_.get(), text);
    ASSERT_NE(value, nullptr) << text;
    ASSERT_TRUE(jsc_value_is_string(value.get())) << text;
    const GCharPtr back(jsc_value_to_string(value.get()));
    EXPECT_EQ(back.get(), text);
  }
}

TEST_F(JsonReply, TextThatIsNotOneJsonValueGivesNothing) {
  // Several of these are valid JavaScript, such as undefined, NaN and [1,], so evaluating the text
  // would not be a strict enough check.
  for (const std::string text : {"", "{", "undefined", "[1,]", "'single'", "1 2", "NaN"}) {
    EXPECT_EQ(reply_value_for_json(context_.get(), text), nullptr) << text;
  }
}

}  // namespace
}  // namespace corvan::gtk
