#include "platform/gtk/navigation/navigation_sequence.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/manual_deadline.h"

namespace corvan::gtk {
namespace {

using host_rules::ManualDeadline;

using namespace std::chrono_literals;

// What happens next: the program asks for an address, the view reports an event,
// the deadline passes, or the view's web process goes.
struct Step {
  enum Kind { load, report, expire, lose } kind;
  LoadEvent event = LoadEvent::started;
  std::string uri;
};

Step ask(std::string uri) { return {Step::load, LoadEvent::started, std::move(uri)}; }
Step view(LoadEvent event, std::string uri) { return {Step::report, event, std::move(uri)}; }
Step time_out() { return {Step::expire, LoadEvent::started, {}}; }
Step process_gone() { return {Step::lose, LoadEvent::started, {}}; }

struct Case {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::string> started;  // the view's navigations, in order
  bool armed_at_end;
};

constexpr auto started = LoadEvent::started;
constexpr auto committed = LoadEvent::committed;
constexpr auto failed = LoadEvent::failed_before_commit;

TEST(NavigationSequence, StartsEachAddressInOrderOnceThePreviousSettledOrItsPageTookTooLong) {
  const std::string a = "http://site/auth/desktop?code=a";
  const std::string b = "http://site/auth/desktop?code=b";
  const std::string c = "http://site/auth/desktop?code=c";
  const std::vector<Case> cases{
      {"one at a time", {ask(a), ask(b), view(started, a), view(committed, a), view(started, b)}, {a, b}, true},
      {"the next waits for the commit, not for the start",
       {ask(a), ask(b), view(started, a)}, {a}, true},
      {"an early failure lets the next go", {ask(a), ask(b), view(started, a), view(failed, a)}, {a, b}, false},
      {"settled and nothing queued: the deadline is dropped",
       {ask(a), view(started, a), view(committed, a)}, {a}, false},
      {"idle: a later address starts at once",
       {ask(a), view(started, a), view(committed, a), ask(b)}, {a, b}, false},
      // A page that never answers: it never commits nor fails.
      {"a stuck load gives way to the next after the deadline",
       {ask(a), ask(b), view(started, a), time_out()}, {a, b}, false},
      // A web process that takes long to start (a loaded machine) has not sent the
      // request: replaced then, the load would never reach the site.
      {"no deadline before the view has started the load", {ask(a), ask(b)}, {a}, false},
      {"a load that starts late is followed as usual",
       {ask(a), ask(b), view(started, a), view(committed, a)}, {a, b}, false},
      {"order is kept behind a stuck load, one deadline each",
       {ask(a), ask(b), ask(c), view(started, a), time_out(), view(failed, a), view(started, b), time_out()},
       {a, b, c}, false},
      {"the replacement settles as usual",
       {ask(a), ask(b), ask(c), view(started, a), time_out(), view(failed, a), view(started, b),
        view(committed, b)},
       {a, b, c}, false},
      {"the stuck load's own late events settle nothing",
       {ask(a), ask(b), ask(c), view(started, a), time_out(), view(committed, a)}, {a, b}, false},
      {"stuck with nothing queued: the next address starts at once",
       {ask(a), view(started, a), time_out(), ask(b)}, {a, b}, false},
      {"stuck with nothing queued: its late commit starts nothing",
       {ask(a), view(started, a), time_out(), view(committed, a)}, {a}, false},
      // The web process went: a load it had not started never left.
      {"a load the lost process had not started is asked for again",
       {ask(a), ask(b), process_gone(), view(started, a), view(committed, a)}, {a, a, b}, false},
      {"one it had started gives way to the next",
       {ask(a), ask(b), view(started, a), process_gone()}, {a, b}, false},
      {"with nothing on its way, a lost process starts nothing",
       {ask(a), view(started, a), view(committed, a), process_gone()}, {a}, false},
  };
  for (const auto& [name, steps, expected_started, armed_at_end] : cases) {
    SCOPED_TRACE(name);
    ManualDeadline deadline;
    std::vector<std::string> navigations;
    NavigationSequence sequence([&](const std::string& url) { navigations.push_back(url); }, deadline,
                                10s);
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const Step& step = steps[i];
      switch (step.kind) {
        case Step::load:
          sequence.load(step.uri);
          break;
        case Step::report:
          sequence.on(step.event, step.uri);
          break;
        case Step::expire:
          ASSERT_TRUE(deadline.expire()) << "no deadline armed at step " << i;
          break;
        case Step::lose:
          sequence.on_process_lost();
          break;
      }
    }
    EXPECT_EQ(navigations, expected_started);
    EXPECT_EQ(deadline.armed_for.has_value(), armed_at_end);
    if (armed_at_end) {
      EXPECT_EQ(*deadline.armed_for, 10s);
    }
  }
}

TEST(NavigationSequence, TheDeadlineIsArmedWhenTheViewStartsTheLoadAndDroppedAtTheEnd) {
  ManualDeadline deadline;
  std::vector<std::string> navigations;
  {
    // The view may report the start before load_uri returns.
    NavigationSequence* reporting = nullptr;
    NavigationSequence sequence(
        [&](const std::string& url) {
          navigations.push_back(url);
          reporting->on(LoadEvent::started, url);
        },
        deadline, 1500ms);
    reporting = &sequence;
    sequence.load("http://site/a");
    EXPECT_EQ(deadline.armed_for, std::optional(1500ms));
    sequence.load("http://site/b");
    EXPECT_EQ(sequence.queued(), 1u);
    ASSERT_TRUE(deadline.expire());
    EXPECT_EQ(sequence.queued(), 0u);
    EXPECT_EQ(deadline.armed_for, std::optional(1500ms));
  }
  EXPECT_EQ(navigations, (std::vector<std::string>{"http://site/a", "http://site/b"}));
  // The sequence disarms it when it goes, so the view's main loop never calls into a
  // sequence that is gone.
  EXPECT_FALSE(deadline.armed_for.has_value());
}

}  // namespace
}  // namespace corvan::gtk
