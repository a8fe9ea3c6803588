// Runs the page-side bridge script in a bare JavaScript context with a stand-in for
// WebKit's message handler, so its framing and promise behaviour are checked
// without a web view.
#include "platform/gtk/bridge/bridge_script.h"

#include <string>

#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include "json/json.h"
#include "platform/gtk/glib/gobject_ptr.h"

namespace corvan::gtk {
namespace {

constexpr std::string_view kToken = "00112233445566778899aabbccddeeff";

// The stand-in handler records each posted message and answers as told by
// globalThis.answer: {value} resolves with that JSON text, {error} rejects with an
// Error, as WebKit's reply does.
constexpr std::string_view kFakeWebKit = R"JS(
  var window = globalThis;
  globalThis.realStringify = JSON.stringify;
  globalThis.posted = [];
  globalThis.answer = { value: "null" };
  window.webkit = { messageHandlers: { corvan: { postMessage(message) {
    posted.push(message);
    return "error" in answer ? Promise.reject(new Error(answer.error))
                             : Promise.resolve(answer.value);
  } } } };
)JS";

// Each test gets a new context, so posted starts empty and a changed answer or JSON.stringify does
// not reach the next test.
class BridgeScript : public testing::Test {
 protected:
  void SetUp() override {
    // The handler has to exist before any invoke posts to it, and realStringify has to be saved
    // before a test replaces JSON.stringify.
    evaluate(kFakeWebKit);
    evaluate(bridge_script(kToken));
  }

  // Runs code and gives its value as text. A thrown exception is recorded as a test failure and
  // gives an empty string, as does an undefined value, so callers convert to a string in the
  // script where they need one.
  std::string evaluate(std::string_view code) {
    // jsc_context_evaluate is given length -1 and so reads up to a NUL, which a string_view does
    // not promise; the copy supplies it.
    const std::string text(code);
    const auto value = adopt(jsc_context_evaluate(context_.get(), text.c_str(), -1));
    if (JSCException* exception = jsc_context_get_exception(context_.get())) {
      ADD_FAILURE() << "script threw: " << jsc_exception_get_message(exception);
      // The exception belongs to the context and would stay set, so the next evaluate would report
      // it again. Its message is read before it is cleared.
      jsc_context_clear_exception(context_.get());
      return {};
    }
    if (!value || jsc_value_is_undefined(value.get())) return {};
    const GCharPtr text_value(jsc_value_to_string(value.get()));
    return text_value.get();
  }

  // Calls invoke and gives how its promise settled, as JSON; promise jobs run when
  // the evaluation returns.
  json::Json settle(std::string_view call) {
    // Clearing settled first keeps the outcome of an earlier call from being taken for this one.
    // The call is put in brackets so that then applies to its whole result, and type is recorded
    // because an Error object and a plain string must be told apart.
    evaluate("globalThis.settled = undefined; (" + std::string(call) +
             ").then(v => { settled = {resolved: v}; },"
             " e => { settled = {rejected: e, type: typeof e}; });");
    // This second evaluation runs after the promise jobs of the first. It uses the saved
    // realStringify, since a test may have replaced JSON.stringify; a promise that has not settled
    // reads as JSON null.
    return json::Json::parse(evaluate("realStringify(settled === undefined ? null : settled)"));
  }

  json::Json last_posted() { return json::Json::parse(evaluate("posted[posted.length - 1]")); }

  GObjectPtr<JSCContext> context_ = adopt(jsc_context_new());
};

TEST_F(BridgeScript, PostsTheTokenCommandAndArgumentsAsJsonText) {
  // The answer is JSON text, as the host sends it, while the caller must receive the parsed array
  // [1,"two"].
  evaluate(R"(answer = { value: '[1,"two"]' };)");
  EXPECT_EQ(settle(R"(window.corvan.invoke("open_popout", {key: "a", w: 2.5, onTop: null}))"),
            json::Json::parse(R"({"resolved":[1,"two"]})"));
  EXPECT_EQ(evaluate("typeof posted[0]"), "string");
  EXPECT_EQ(last_posted(),
            json::Json::parse(R"({"token":"00112233445566778899aabbccddeeff",)"
                              R"("command":"open_popout","args":{"key":"a","w":2.5,"onTop":null}})"));
}

TEST_F(BridgeScript, ResultMembersKeepTheOrderOfTheResultText) {
  evaluate(R"(answer = { value: '[{"key":"a","onTop":null,"open":true,"path":"/p","title":"T"}]' };)");
  settle("window.corvan.invoke('list_popouts')");
  // Object.keys lists such names in the order they were created, so the joined text shows the
  // order in which the reply was read.
  EXPECT_EQ(evaluate("Object.keys(settled.resolved[0]).join(',')"), "key,onTop,open,path,title");
}

TEST_F(BridgeScript, AbsentArgumentsAreSentAsNull) {
  settle(R"(window.corvan.invoke("list_popouts"))");
  EXPECT_EQ(last_posted()["args"], nullptr);
}

TEST_F(BridgeScript, RejectsWithThePlainErrorText) {
  evaluate("answer = { error: 'bad key' };");
  // The handler rejects with an Error, yet the caller must get the bare message: type would be
  // "object" if the Error itself were passed on.
  EXPECT_EQ(settle(R"(window.corvan.invoke("open_popout", {}))"),
            json::Json::parse(R"({"rejected":"bad key","type":"string"})"));
}

TEST_F(BridgeScript, UnserialisableArgumentsRejectAtOnceWithoutPosting) {
  // An object that contains itself and a BigInt both make JSON.stringify throw. The throw must
  // reach the caller as a rejected promise; thrown straight out of invoke, it would fail the test
  // in evaluate.
  for (const std::string_view args :
       {"(() => { const a = {}; a.self = a; return a; })()", "{n: 10n}"}) {
    const auto settled = settle("window.corvan.invoke('list_popouts', " + std::string(args) + ")");
    EXPECT_EQ(settled["type"], "string") << args;
    EXPECT_TRUE(settled.contains("rejected")) << args;
    EXPECT_EQ(evaluate("String(posted.length)"), "0") << args;
  }
}

TEST_F(BridgeScript, ArgumentsMustBeAnObjectAndTheNameAString) {
  for (const std::string_view call :
       {"window.corvan.invoke('list_popouts', [1])", "window.corvan.invoke('list_popouts', 5)",
        "window.corvan.invoke('list_popouts', 'x')", "window.corvan.invoke(5, {})"}) {
    const auto settled = settle(call);
    EXPECT_EQ(settled["type"], "string") << call;
    EXPECT_TRUE(settled.contains("rejected")) << call;
  }
  // One count after the loop covers the four calls, as they share this test's context.
  EXPECT_EQ(evaluate("String(posted.length)"), "0");
}

TEST_F(BridgeScript, PageCannotReplaceTheApiOrReachTheToken) {
  // Writing to a read-only property is ignored in sloppy code and throws in strict code. Both
  // count as a refusal here, and the catch keeps a throw from ending the script before
  // JSON.stringify is replaced.
  evaluate("try { window.corvan = null; } catch (e) {}"
           "try { window.corvan.invoke = null; } catch (e) {}"
           "JSON.stringify = () => '{\"token\":\"stolen\"}';");
  EXPECT_EQ(evaluate("typeof window.corvan.invoke"), "function");
  settle("window.corvan.invoke('get_app_icon', {})");
  // Had the script looked up JSON.stringify at the time of the call, the posted text would carry
  // the page's token in place of kToken.
  EXPECT_EQ(last_posted()["token"], std::string(kToken));
  EXPECT_EQ(evaluate("Object.keys(window.corvan).join(',')"), "invoke");
}

TEST(RandomToken, Is128BitsOfHexAndDiffersEachTime) {
  const auto first = random_token();
  const auto second = random_token();
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(second.has_value());
  // Each hex digit carries 4 bits, so 128 bits need 32 digits.
  EXPECT_EQ(first->size(), 32u);
  EXPECT_EQ(first->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(*first, *second);
}

}  // namespace
}  // namespace corvan::gtk
