/*
 * Tests command dispatch from the raw JSON argument text to the answer text and the saved files,
 * with an in-memory host in place of real windows. A call enters through the host, reaches
 * dispatch_command, and may pass to a worker that needs the main thread, which the tests run by
 * pumping the host. Saved state is read only after the state writer has been flushed. The later
 * tests cover shutdown order, throwing hosts, and workers competing with the main thread.
 */
#include "commands/dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

#include "support/in_memory_host.h"
#include "popouts/popout_events.h"
#include "popouts/popout_file.h"
#include "prefs/state_writer.h"
#include "prefs/temp_home.h"

namespace corvan::commands {
namespace {

using host::CommandAnswer;

// Wires a host, a state writer, a pop-out store and a worker pool together around a temporary
// home. The order of the members matters: they are destroyed from the last to the first, so the
// workers are joined while the host, the store and the writer still exist, and the writer goes
// before the home it writes into.
class DispatchTest : public ::testing::Test {
 protected:
  DispatchTest() {
    host_.add_window("main", "https://app.corvan.example/terminal");
    // Both handlers capture this and use members, which are all constructed by the time the
    // constructor body runs. The host belongs to the same fixture, so the captured pointer lasts
    // as long as the handlers do.
    host_.register_command_handler([this](const host::CommandCall& call, host::Reply reply) {
      return dispatch_command(context_, call, std::move(reply));
    });
    host_.register_window_event_handler([this](const host::WindowEvent& event) {
      popouts::PopoutContext context{host::example_config(), host_, popouts_};
      popouts::on_popout_window_event(context, event);
    });
  }
  // Runs after each test body while the members are still alive, so every test here also checks
  // that the host recorded no call from a wrong thread.
  ~DispatchTest() override { EXPECT_TRUE(host_.threading_violations().empty()); }

  // nullopt means that the dispatcher did not take the name at all, which differs from an answer
  // with ok set to false. Without args the call sends an empty object.
  std::optional<CommandAnswer> call(std::string_view name, std::string_view args = "{}") {
    return host_.call(name, args);
  }
  // The state file once the writer has written what is pending.
  std::optional<std::string> file(std::string_view name = "popouts.json") const {
    // Saving happens behind the caller's back in the writer, so reading without this flush could
    // see the old file or none. nullopt from the read is how the tests see that nothing was ever
    // saved.
    EXPECT_TRUE(writer_.flush(std::chrono::seconds(30))) << "the writer did not finish";
    return home_.read(name);
  }

  corvan::testing::TempHome home_;
  host::InMemoryHost host_;
  mutable prefs::StateWriter writer_{prefs::real_state_disk()};  // after the home: flushed into it
  popouts::PopoutFile popouts_{"example.corvan.app.desktop", writer_};
  // OpenPopoutsNotUnderWayWhenTheProgramEndsSaveNothing relies on there being exactly two threads:
  // two calls occupy them and the next two stay queued.
  WorkerPool workers_{2};  // after everything its tasks use, so joined first
  CommandContext context_{host::example_config(), host_, popouts_, writer_, workers_};
};

CommandAnswer ok(std::string text) { return {true, std::move(text)}; }
CommandAnswer error(std::string text) { return {false, std::move(text)}; }

void expect_answer(const std::optional<CommandAnswer>& actual, const CommandAnswer& expected) {
  // A failed ASSERT returns from this helper only, which keeps the dereferences below from
  // touching an empty optional; the calling test goes on.
  ASSERT_TRUE(actual.has_value()) << "not handled";
  EXPECT_EQ(actual->ok, expected.ok) << actual->text;
  EXPECT_EQ(actual->text, expected.text);
}

// ---- names ----

TEST_F(DispatchTest, OnlyTheSevenExactNamesAreHandled) {
  // Near misses of real names: other case, a trailing space or newline, a missing underscore, a
  // prefix, an added digit. They show that names are compared whole and exactly.
  for (std::string_view name : {"", "Open_popout", "OPEN_POPOUT", "list_popouts ", "listpopouts", "open",
                                "get_app_icon\n", "plugin:window|close", "set_app_icon2"}) {
    // The arguments carry the members that the commands ask for, so a refusal can only come from
    // the name.
    EXPECT_FALSE(call(name, R"({"key":"a","path":"/terminal/popout","title":"T","variant":"dark"})"))
        << name;
  }
  EXPECT_FALSE(file().has_value());
  EXPECT_FALSE(file("prefs.json").has_value());
  EXPECT_TRUE(host_.calls({"create_window", "set_app_icon"}).empty());
}

// ---- argument errors ----

struct ArgumentCase {
  // Becomes the last part of the test's name, so it must be unique in the suite and hold only
  // letters, digits and underscores.
  const char* name;
  std::string command;
  std::string args;
  std::string key;  // the key the error must name; empty when the object itself is wrong
};

class ArgumentErrorTest : public DispatchTest, public ::testing::WithParamInterface<ArgumentCase> {
 protected:
  // Saved state in a spacing that shows whether a file was rewritten.
  static constexpr std::string_view kPopouts = R"({ "k" : {"path":"/terminal/popout","w":1} })";
  // The extra spaces matter here as well: saving writes compact JSON, so even a rewrite with the
  // same values would change the bytes.
  static constexpr std::string_view kPrefs = R"({ "appIcon" : "light" })";

  void put_existing_state() {
    home_.write("popouts.json", kPopouts);
    home_.write("prefs.json", kPrefs);
    // The window matches the saved record "k", so a command that wrongly got past its argument
    // check would find something to act on and show up in the checks.
    host_.add_window("popout-k");
  }
};

TEST_P(ArgumentErrorTest, IsTheBridgesErrorAndChangesNothing) {
  const ArgumentCase& c = GetParam();
  put_existing_state();
  auto answer = call(c.command, c.args);
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->ok);
  // The error must name the command, and below also the offending key in quotes. The quotes keep a
  // short key such as "w" or "h" from matching a letter inside another word.
  EXPECT_NE(answer->text.find(c.command), std::string::npos) << answer->text;
  if (!c.key.empty()) {
    EXPECT_NE(answer->text.find("\"" + c.key + "\""), std::string::npos) << answer->text;
  }
  // Compared byte for byte with what was put there, so this checks that the files were not
  // rewritten, not merely that their values are equal.
  EXPECT_EQ(file(), kPopouts);
  EXPECT_EQ(file("prefs.json"), kPrefs);
  EXPECT_TRUE(host_.calls({"create_window", "set_app_icon", "set_always_on_top", "destroy"}).empty());
}

// The members of a valid open_popout call without the braces, so that a case can add members after
// them before closing the object.
const std::string kOpen = R"("key":"k","path":"/terminal/popout","title":"T")";

// An empty key marks cases where the argument text as a whole is refused: broken JSON, a wrong
// top-level type, or a number such as 1e400 that does not fit a double. Null or empty text counts
// as an object without members, so those cases name the first missing key. When several members
// are wrong, the first one checked is reported: with no path and a numeric title, the error names
// "path".
INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentErrorTest,
    ::testing::Values(
        ArgumentCase{"open_without_key", "open_popout", R"({"path":"/terminal/popout","title":"T"})", "key"},
        ArgumentCase{"open_without_title", "open_popout", R"({"key":"k","path":"/terminal/popout"})", "title"},
        ArgumentCase{"open_key_number", "open_popout", R"({"key":1,"path":"/terminal/popout","title":"T"})", "key"},
        ArgumentCase{"open_key_null", "open_popout", R"({"key":null,"path":"/terminal/popout","title":"T"})", "key"},
        ArgumentCase{"open_path_array", "open_popout", R"({"key":"k","path":["/terminal/popout"],"title":"T"})", "path"},
        ArgumentCase{"open_first_error_wins", "open_popout", R"({"key":"k","title":5})", "path"},
        ArgumentCase{"open_w_string", "open_popout", "{" + kOpen + R"(,"w":"520"})", "w"},
        ArgumentCase{"open_h_bool", "open_popout", "{" + kOpen + R"(,"h":true})", "h"},
        ArgumentCase{"open_on_top_number", "open_popout", "{" + kOpen + R"(,"onTop":1})", "onTop"},
        ArgumentCase{"open_on_top_string", "open_popout", "{" + kOpen + R"(,"onTop":"true"})", "onTop"},
        ArgumentCase{"open_on_top_key_case", "open_popout", "{" + kOpen + R"(,"ontop":true,"OnTop":1,"onTop":0})", "onTop"},
        ArgumentCase{"open_nan", "open_popout", "{" + kOpen + R"(,"w":NaN})", ""},
        ArgumentCase{"open_infinity", "open_popout", "{" + kOpen + R"(,"w":Infinity})", ""},
        ArgumentCase{"open_overflow", "open_popout", "{" + kOpen + R"(,"w":1e400})", ""},
        ArgumentCase{"open_args_array", "open_popout", R"(["k","/terminal/popout","T"])", ""},
        ArgumentCase{"open_args_string", "open_popout", R"("k")", ""},
        ArgumentCase{"open_args_unparseable", "open_popout", R"({"key":"k",)", ""},
        ArgumentCase{"open_args_trailing", "open_popout", "{" + kOpen + "} {}", ""},
        ArgumentCase{"open_args_invalid_utf8", "open_popout", "{\"key\":\"\xc3\x28\",\"path\":\"/terminal/popout\",\"title\":\"T\"}", ""},
        ArgumentCase{"open_args_nested_10000", "open_popout",
                     "{" + kOpen + ",\"x\":" + std::string(10000, '[') + std::string(10000, ']') + "}", ""},
        ArgumentCase{"open_args_null_means_no_members", "open_popout", "null", "key"},
        ArgumentCase{"close_without_key", "close_popout", "{}", "key"},
        ArgumentCase{"close_key_null", "close_popout", R"({"key":null})", "key"},
        ArgumentCase{"close_key_array", "close_popout", R"({"key":["*"]})", "key"},
        ArgumentCase{"close_empty_args", "close_popout", "", "key"},
        ArgumentCase{"on_top_without_on_top", "set_popout_on_top", R"({"key":"k"})", "onTop"},
        ArgumentCase{"on_top_on_top_null", "set_popout_on_top", R"({"key":"k","onTop":null})", "onTop"},
        ArgumentCase{"on_top_on_top_zero", "set_popout_on_top", R"({"key":"k","onTop":0})", "onTop"},
        ArgumentCase{"on_top_without_key", "set_popout_on_top", R"({"onTop":true})", "key"},
        ArgumentCase{"set_icon_without_variant", "set_app_icon", "{}", "variant"},
        ArgumentCase{"set_icon_variant_number", "set_app_icon", R"({"variant":1})", "variant"},
        ArgumentCase{"set_icon_variant_object", "set_app_icon", R"({"variant":{"dark":true}})", "variant"},
        ArgumentCase{"list_args_array", "list_popouts", "[]", ""},
        ArgumentCase{"restore_args_number", "restore_popouts", "0", ""},
        ArgumentCase{"get_icon_args_unparseable", "get_app_icon", "{", ""}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// ---- results ----

TEST_F(DispatchTest, OpenPopoutAnswersNullFromAWorker) {
  // Covers three things at once: a fractional width, a null height that counts as not given, and
  // an unknown member that must be ignored.
  host::PendingCall pending = host_.start_call("open_popout", "{" + kOpen + R"(,"w":600.5,"h":null,"extra":[1]})");
  EXPECT_TRUE(pending.handled());
  // The window needs the main thread, which has not run yet: no answer can exist.
  EXPECT_FALSE(pending.answered());
  // start_call does not run the main thread, so the window cannot exist yet; the pump below is
  // what lets the worker finish.
  EXPECT_FALSE(host_.window("popout-k").has_value());
  ASSERT_TRUE(host_.pump_until([&] { return pending.answered(); }));
  expect_answer(pending.answer(), ok("null"));
  // The null height is saved as 380.0 because a width was given, and "extra" is not saved.
  EXPECT_EQ(file(), R"({"k":{"h":380.0,"path":"/terminal/popout","title":"T","w":600.5}})");
  EXPECT_TRUE(host_.window("popout-k").has_value());
}

TEST_F(DispatchTest, CommandErrorTextsAreExact) {
  expect_answer(call("open_popout", R"({"key":"a b","path":"/x","title":"T"})"), error("bad key"));
  expect_answer(call("open_popout", R"({"key":"k","path":"/terminal","title":"T"})"),
                error("only Rizarodu pop-out pages can be opened"));
  expect_answer(call("set_popout_on_top", R"({"key":"k","onTop":true})"), error("no such window"));
  expect_answer(call("set_app_icon", R"({"variant":"Dark"})"), error("variant must be light or dark"));
  // None of the four refusals above may leave a file behind, so this has to come before the open
  // below, which does save.
  EXPECT_FALSE(file().has_value());
  EXPECT_FALSE(file("prefs.json").has_value());

  // Makes the host refuse the window. The host's own text must come back as the answer, while the
  // record, saved before the window is built, remains.
  host_.fail(host::Operation::create_window, "cannot build the window");
  expect_answer(call("open_popout", "{" + kOpen + "}"), error("cannot build the window"));
  EXPECT_TRUE(file().has_value()) << "the record stays";
  // The failed open left no window, and without one the next command would answer "no such window"
  // before reaching the failure set up here.
  host_.add_window("popout-k");
  host_.fail(host::Operation::set_always_on_top, "cannot float");
  expect_answer(call("set_popout_on_top", R"({"key":"k","onTop":true})"), error("cannot float"));
}

TEST_F(DispatchTest, ResultsAreJsonTexts) {
  // The steps build on each other: first the answers with nothing saved, then a changed icon, then
  // one pop-out that is opened, floated, listed, restored and closed. Moving a step changes the
  // texts expected after it.
  expect_answer(call("list_popouts"), ok("[]"));
  expect_answer(call("restore_popouts"), ok("0"));
  expect_answer(call("get_app_icon"), ok("\"light\""));
  expect_answer(call("set_app_icon", R"({"variant":"dark"})"), ok("\"dark\""));
  expect_answer(call("get_app_icon", "null"), ok("\"dark\""));
  EXPECT_EQ(file("prefs.json"), R"({"appIcon":"dark"})");

  expect_answer(call("open_popout", "{" + kOpen + R"(,"onTop":null})"), ok("null"));
  expect_answer(call("set_popout_on_top", R"({"key":"k","onTop":true,"ignored":"x"})"), ok("null"));
  expect_answer(call("list_popouts", ""),
                ok(R"([{"key":"k","onTop":true,"open":true,"path":"/terminal/popout","title":"T"}])"));
  // The pop-out is already open at this point and is still counted, so the answer is 1.
  expect_answer(call("restore_popouts", R"({"anything":1})"), ok("1"));
  // The key "*" closes every pop-out and forgets the records, which leaves an empty object in the
  // file rather than no file.
  expect_answer(call("close_popout", R"({"key":"*"})"), ok("null"));
  EXPECT_EQ(file(), "{}");
  EXPECT_FALSE(host_.window("popout-k").has_value());
}

TEST_F(DispatchTest, AnyJsonNumberIsANumber) {
  // Each pair is the number as sent and as saved. Widths are kept as doubles, so 700 comes back as
  // 700.0, and 18446744073709551615 (2^64 - 1) rounds to 2^64, written 1.8446744073709552e+19.
  const std::pair<std::string, std::string> cases[] = {
      {"700", "700.0"}, {"700.25", "700.25"}, {"7e2", "700.0"}, {"-1", "-1.0"}, {"0", "0.0"},
      {"18446744073709551615", "1.8446744073709552e+19"}};
  for (const auto& [given, stored] : cases) {
    // Each round starts without a file, so the width read below can only come from this round's
    // call.
    std::filesystem::remove(home_.file("popouts.json"));
    expect_answer(call("open_popout", R"({"key":"n","path":"/terminal/popout","title":"T","w":)" + given + "}"),
                  ok("null"));
    auto saved = json::parse_strict(*file());
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(json::write_compact((*saved)["n"]["w"]), stored) << given;
    // Closes the window so that the next round's open does not meet one already open under the
    // same key.
    call("close_popout", R"({"key":"n"})");
  }
}

TEST_F(DispatchTest, HugeStringsGetTheCommandsError) {
  // Four MiB, far more than any real argument. Each command must answer with its usual error for a
  // bad value, not fail while parsing or copying the text.
  const std::string huge(4 * 1024 * 1024, 'k');
  expect_answer(call("open_popout", R"({"key":")" + huge + R"(","path":"/terminal/popout","title":"T"})"),
                error("bad key"));
  expect_answer(call("open_popout", R"({"key":"k","path":"/terminal/popout/)" + huge + R"(","title":"T"})"),
                error("only Rizarodu pop-out pages can be opened"));
  expect_answer(call("set_app_icon", R"({"variant":")" + huge + "\"}"), error("variant must be light or dark"));
  // Unlike open_popout, this command reports a key that is no good as a missing window.
  expect_answer(call("set_popout_on_top", R"({"key":")" + huge + R"(","onTop":true})"), error("no such window"));
  EXPECT_FALSE(file().has_value());
  // A huge title is cut, not refused.
  expect_answer(call("open_popout", "{\"key\":\"k\",\"path\":\"/terminal/popout\",\"title\":\"" + huge + "\"}"),
                ok("null"));
  // The title is cut to 120 characters, and the window gets the shortened one.
  EXPECT_EQ(host_.window("popout-k")->options.title, std::string(120, 'k'));
}

TEST_F(DispatchTest, OpenPopoutWithoutWorkersAnswersAtOnce) {
  // A pool without threads can never run a task, so the reply has to be called before
  // dispatch_command returns. The test relies on that: it reads the answer without pumping the
  // host. The true result still means that the command was handled.
  WorkerPool none(0);
  CommandContext context{host::example_config(), host_, popouts_, writer_, none};
  std::optional<CommandAnswer> answer;
  EXPECT_TRUE(dispatch_command(context, host::CommandCall{"open_popout", "{" + kOpen + "}", "main"},
                               [&](CommandAnswer a) { answer = std::move(a); }));
  expect_answer(answer, error("the program is shutting down"));
  EXPECT_FALSE(file().has_value());
}

// ---- the end of the program ----

std::string open_args(std::string_view key) {
  return R"({"key":")" + std::string(key) + R"(","path":"/terminal/popout","title":"T"})";
}

// PendingCall objects can be polled at any time, so this serves both as a direct check and as the
// condition for pump_until.
bool all_answered(const std::vector<host::PendingCall>& calls) {
  return std::all_of(calls.begin(), calls.end(), [](const auto& c) { return c.answered(); });
}

// A record saved for a window that can no longer open would bring the pop-out back
// at the next start although it never opened.
TEST_F(DispatchTest, OpenPopoutsNotUnderWayWhenTheProgramEndsSaveNothing) {
  // Both threads busy: their calls wait for the main thread, the next two are queued.
  std::vector<host::PendingCall> busy{host_.start_call("open_popout", open_args("a")),
                                      host_.start_call("open_popout", open_args("b"))};
  // Two waiting main tasks prove that both threads are inside their calls; only then is it certain
  // that the next two calls stay in the queue.
  ASSERT_TRUE(host_.wait_for_main_tasks(2));
  std::vector<host::PendingCall> queued{host_.start_call("open_popout", open_args("c")),
                                        host_.start_call("open_popout", open_args("d"))};

  // The pool ends first: what it held answers at once, on this thread.
  workers_.shut_down();
  // Checked without pumping, because shutting the pool down must itself answer what was still
  // queued.
  EXPECT_TRUE(all_answered(queued));
  // Then the main loop ends under the two that had not got past their start.
  host_.stop_main_loop();
  // The two busy calls are released by the end of the main loop, and their answers may arrive from
  // the worker threads, so here the test has to wait.
  ASSERT_TRUE(host_.pump_until([&] { return all_answered(busy); }));
  for (const auto* calls : {&busy, &queued}) {
    for (const auto& call : *calls) expect_answer(call.answer(), error("the program is shutting down"));
  }
  // Covers all four calls: neither the queued ones nor those already on a thread may leave a
  // record.
  EXPECT_FALSE(file().has_value());
  EXPECT_TRUE(host_.calls({"create_window"}).empty());
}

TEST_F(DispatchTest, OpenPopoutTakenUpAfterTheMainLoopEndedSavesNothing) {
  // With a single thread the second call must wait for the first, so it is certain to start only
  // after the main loop has stopped.
  WorkerPool one(1);
  CommandContext context{host::example_config(), host_, popouts_, writer_, one};
  // Sends calls through the one-thread pool instead of the fixture's. The lambda refers to locals
  // of this test, so no call may be started once the body has ended.
  host_.register_command_handler([&](const host::CommandCall& call, host::Reply reply) {
    return dispatch_command(context, call, std::move(reply));
  });
  std::vector<host::PendingCall> calls{host_.start_call("open_popout", open_args("a"))};
  // The first call now holds the only thread, waiting for the main thread, so the call added next
  // is sure to be queued.
  ASSERT_TRUE(host_.wait_for_main_tasks(1));
  calls.push_back(host_.start_call("open_popout", open_args("b")));
  // The pool still runs: its thread takes up the second call once the first ends.
  host_.stop_main_loop();
  ASSERT_TRUE(host_.pump_until([&] { return all_answered(calls); }));
  for (const auto& call : calls) expect_answer(call.answer(), error("the program is shutting down"));
  EXPECT_FALSE(file().has_value());
}

TEST_F(DispatchTest, AThrowingHostStillGetsAnAnswer) {
  // Without this window the command would answer "no such window" and never reach the call that
  // throws.
  host_.add_window("popout-k");
  // A thrown exception, unlike a failure the host reports, must not pass its own text on: the page
  // gets a fixed message, and open_popout has its own one.
  host_.throw_from(host::Operation::set_always_on_top);
  expect_answer(call("set_popout_on_top", R"({"key":"k","onTop":true})"), error("the command failed"));
  host_.throw_from(host::Operation::create_window);
  expect_answer(call("open_popout", R"({"key":"new","path":"/terminal/popout","title":"T"})"),
                error("the pop-out window could not be opened"));
}

TEST_F(DispatchTest, ConcurrentOpensOfOneKeyMakeOneWindow) {
  std::vector<host::PendingCall> calls;
  // More calls than threads, so some run side by side and others find the window already there.
  // All must succeed, yet only one may create the window.
  for (int i = 0; i < 8; ++i) calls.push_back(host_.start_call("open_popout", "{" + kOpen + "}"));
  ASSERT_TRUE(host_.pump_until([&] {
    return std::all_of(calls.begin(), calls.end(), [](const auto& c) { return c.answered(); });
  }));
  for (const auto& c : calls) expect_answer(c.answer(), ok("null"));
  EXPECT_EQ(host_.calls({"create_window"}).size(), 1u);
}

// Lost updates: workers record open requests while the main thread records moves
// of other pop-outs. Every change must be in the file afterwards.
TEST_F(DispatchTest, NoUpdateIsLostBetweenWorkersAndTheMainThread) {
  // Eight pop-outs are moved by the main thread while forty others are opened by workers; both
  // sides change the same file.
  constexpr int kMoved = 8;
  constexpr int kOpened = 40;
  json::Json map = json::Json::object();
  for (int i = 0; i < kMoved; ++i) {
    const std::string key = "moved" + std::to_string(i);
    map[key] = json::Json{{"path", "/terminal/popout"}, {"w", 400}, {"h", 300}};
    // The label is "popout-" plus the key, which is how a move of the window finds its record.
    host_.add_window("popout-" + key);
  }
  home_.write("popouts.json", json::write_compact(map));

  std::vector<host::PendingCall> calls;
  for (int i = 0; i < kOpened; ++i) {
    calls.push_back(host_.start_call(
        "open_popout", R"({"key":"open)" + std::to_string(i) + R"(","path":"/terminal/popout","title":"T"})"));
  }
  int round = 0;
  auto all_answered = [&] {
    return std::all_of(calls.begin(), calls.end(), [](const auto& c) { return c.answered(); });
  };
  // Runs for at least 200 rounds, so each window is moved at least 25 times, and for longer if
  // opens are still unanswered.
  while (!all_answered() || round < 200) {
    const int i = round % kMoved;
    const std::string label = "popout-moved" + std::to_string(i);
    // Each round uses a new position, so an older move left in the file can be told from the last
    // one; the opposite signs would reveal x and y being swapped.
    host_.move_window(label, {round, -round});
    // The opens need the main thread to create their windows, so without this the loop would never
    // see them answered.
    host_.run_pending_main_tasks();
    ++round;
  }
  ASSERT_TRUE(host_.pump_until(all_answered));

  auto saved = json::parse_strict(*file());
  ASSERT_TRUE(saved.has_value());
  for (int i = 0; i < kOpened; ++i) {
    EXPECT_TRUE(saved->contains("open" + std::to_string(i))) << "lost open" << i;
  }
  // After 200 rounds the last is 199: pop-out 7 was moved in it, and for pop-out 0 the formula
  // gives 199 - (199 % 8) = 192.
  for (int i = 0; i < kMoved; ++i) {
    // The last move of pop-out i happened in the last round r with r % kMoved == i.
    const int last = round - 1 - ((round - 1 - i) % kMoved);
    const json::Json& record = (*saved)["moved" + std::to_string(i)];
    // The fallbacks can never match: the last round is at least 192, so x is positive and y
    // negative, and a missing member fails the test.
    EXPECT_EQ(record.value("x", -1.0), static_cast<double>(last)) << "lost move of moved" << i;
    EXPECT_EQ(record.value("y", 1.0), static_cast<double>(-last)) << "lost move of moved" << i;
  }
}

}  // namespace
}  // namespace corvan::commands
