/*
 * Drives a NavigationSequence with scripted requests, view events and expiries, and checks which
 * navigations it starts and whether its deadline stays armed. One address is in flight at a time:
 * the next starts when the current one commits, fails early or runs out of time. A ManualDeadline
 * stands in for the clock, so expiry happens exactly where a script puts it and no test waits.
 */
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
// or the deadline passes.
struct Step {
  enum Kind { load, report, expire } kind;
  LoadEvent event = LoadEvent::started;
  std::string uri;
};

// The event given here and in time_out() is only a filler: the loop reads it for report steps
// alone.
Step ask(std::string uri) { return {Step::load, LoadEvent::started, std::move(uri)}; }
Step view(LoadEvent event, std::string uri) { return {Step::report, event, std::move(uri)}; }
Step time_out() { return {Step::expire, LoadEvent::started, {}}; }

struct Case {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::string> started;  // the view's navigations, in order
  // True while a started load is unsettled and its time has not run out.
  bool armed_at_end;
};

constexpr auto started = LoadEvent::started;
constexpr auto committed = LoadEvent::committed;
constexpr auto failed = LoadEvent::failed_before_commit;

TEST(NavigationSequence, StartsEachAddressInOrderOnceThePreviousSettledOrTookTooLong) {
  const std::string a = "http://site/auth/desktop?code=a";
  const std::string b = "http://site/auth/desktop?code=b";
  const std::string c = "http://site/auth/desktop?code=c";
  // Take the case of order behind a stuck load: a starts at once while b and c queue. The first
  // expiry starts b, a's late failure changes nothing as b is now the current load, and the second
  // expiry starts c. That gives {a, b, c}, with the deadline armed for c.
  const std::vector<Case> cases{
      {"one at a time", {ask(a), ask(b), view(started, a), view(committed, a), view(started, b)}, {a, b}, true},
      {"the next waits for the commit, not for the start",
       {ask(a), ask(b), view(started, a)}, {a}, true},
      {"an early failure lets the next go", {ask(a), ask(b), view(started, a), view(failed, a)}, {a, b}, true},
      {"settled and nothing queued: the deadline is dropped",
       {ask(a), view(started, a), view(committed, a)}, {a}, false},
      {"idle: a later address starts at once",
       {ask(a), view(started, a), view(committed, a), ask(b)}, {a, b}, true},
      // A page that never answers: it never commits nor fails.
      {"a stuck load gives way to the next after the deadline",
       {ask(a), ask(b), view(started, a), time_out()}, {a, b}, true},
      {"even before the view reported its start", {ask(a), ask(b), time_out()}, {a, b}, true},
      {"order is kept behind a stuck load, one deadline each",
       {ask(a), ask(b), ask(c), view(started, a), time_out(), view(failed, a), view(started, b), time_out()},
       {a, b, c}, true},
      {"the replacement settles as usual",
       {ask(a), ask(b), ask(c), view(started, a), time_out(), view(failed, a), view(started, b),
        view(committed, b)},
       {a, b, c}, true},
      {"the stuck load's own late events settle nothing",
       {ask(a), ask(b), ask(c), view(started, a), time_out(), view(committed, a)}, {a, b}, true},
      {"stuck with nothing queued: the next address starts at once",
       {ask(a), view(started, a), time_out(), ask(b)}, {a, b}, true},
      {"stuck with nothing queued: its late commit starts nothing",
       {ask(a), view(started, a), time_out(), view(committed, a)}, {a}, false},
  };
  for (const auto& [name, steps, expected_started, armed_at_end] : cases) {
    SCOPED_TRACE(name);
    ManualDeadline deadline;
    std::vector<std::string> navigations;
    // Declared after the deadline and the vector it refers to, so it is destroyed first and both
    // are still there when its destructor disarms the deadline.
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
          // Stops the test if nothing is armed, since the steps after it would then check a
          // different story from the one the case tells.
          ASSERT_TRUE(deadline.expire()) << "no deadline armed at step " << i;
          break;
      }
    }
    EXPECT_EQ(navigations, expected_started);
    EXPECT_EQ(deadline.armed_for.has_value(), armed_at_end);
    // The optional may be read only when it holds a value; an unarmed deadline has none.
    if (armed_at_end) {
      EXPECT_EQ(*deadline.armed_for, 10s);
    }
  }
}

TEST(NavigationSequence, TheDeadlineIsArmedBeforeTheViewIsAskedAndDroppedAtTheEnd) {
  ManualDeadline deadline;
  std::vector<bool> armed_when_started;
  {
    // The callback notes the deadline's state at the moment of each start, which would show false
    // if arming came after the view was asked.
    NavigationSequence sequence(
        [&](const std::string&) { armed_when_started.push_back(deadline.armed_for.has_value()); },
        deadline, 1500ms);
    sequence.load("http://site/a");
    EXPECT_EQ(deadline.armed_for, std::optional(1500ms));
    sequence.load("http://site/b");
    // The first address is in flight and not counted, so only the second is queued. Expiry then
    // starts it, which brings the count to 0 and arms the deadline again.
    EXPECT_EQ(sequence.queued(), 1u);
    ASSERT_TRUE(deadline.expire());
    EXPECT_EQ(sequence.queued(), 0u);
  }
  // Armed for each start; the sequence disarms it when it goes, so the view's
  // main loop never calls into a sequence that is gone.
  EXPECT_EQ(armed_when_started, (std::vector<bool>{true, true}));
  EXPECT_FALSE(deadline.armed_for.has_value());
}

}  // namespace
}  // namespace corvan::gtk
