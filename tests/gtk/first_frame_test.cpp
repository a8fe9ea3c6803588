/*
 * Drives a gate that asks for a frame at each commit until it opens, at a painted frame or when
 * the wait runs out. A recorder turns both callbacks into one string, so a single comparison
 * checks how often they ran and in which order. The table covers sequences of events, and the
 * second test covers how each commit arms the deadline anew.
 */
#include "platform/gtk/first_frame.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gtk/manual_deadline.h"

namespace corvan::gtk {
namespace {

// What the gate did, in order: 'a' asked for a frame, 'o' opened.
struct Recorder {
  std::string steps;
  // Both lambdas capture this, so the recorder must stay where it is and outlive the gate that
  // calls them.
  FirstFrameGate::Actions actions() {
    return {[this] { steps += 'a'; }, [this] { steps += 'o'; }};
  }
};

// Load events, painted frames and the deadline reach the gate by different calls; one enum lets a
// row mix them in any order.
enum class Step { started, redirected, committed, failed, painted, wait_ran_out };

struct Case {
  const char* name;
  std::vector<Step> steps;
  const char* expected;
};

TEST(FirstFrameGate, AsksAtEachCommitAndOpensOnceAtAFrameOrTheDeadline) {
  using enum Step;
  const Case cases[] = {
      {"a frame painted after the commit", {started, committed, painted}, "ao"},
      {"nothing before the commit asks", {started, redirected}, ""},
      {"a failure asks nothing (its error page commits)", {started, failed}, ""},
      {"each commit asks again", {started, committed, started, committed, painted}, "aao"},
      {"a page that never answers: nothing to draw, no wait", {started, wait_ran_out}, ""},
      {"a page that never paints opens at the deadline", {started, committed, wait_ran_out}, "ao"},
      {"once open, nothing asks or opens again",
       {committed, painted, committed, painted, wait_ran_out}, "ao"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ManualDeadline deadline;
    Recorder recorder;
    FirstFrameGate gate(deadline, kFirstFrameWait, recorder.actions());
    for (Step step : c.steps) {
      switch (step) {
        case started: gate.on(LoadEvent::started); break;
        case redirected: gate.on(LoadEvent::redirected); break;
        case committed: gate.on(LoadEvent::committed); break;
        case failed: gate.on(LoadEvent::failed_before_commit); break;
        case painted: gate.on_frame_painted(); break;
        // The result is ignored because some rows expire a deadline that is not armed, such as a
        // start with no commit, which must record nothing.
        case wait_ran_out: deadline.expire(); break;
      }
    }
    EXPECT_EQ(recorder.steps, c.expected);
    // Opening has to be the last step recorded: a gate that asked again after it would leave "aoa"
    // and fail here as well.
    EXPECT_EQ(gate.is_open(), recorder.steps.ends_with('o'));
    if (gate.is_open()) {
      EXPECT_FALSE(deadline.armed_for.has_value());
    }
  }
}

TEST(FirstFrameGate, EachCommitRestartsTheWait) {
  ManualDeadline deadline;
  Recorder recorder;
  FirstFrameGate gate(deadline, kFirstFrameWait, recorder.actions());
  // Unlike the first-commit gate, this one does not arm its deadline when built: before a commit
  // there is no page to wait for.
  EXPECT_FALSE(deadline.armed_for.has_value());
  gate.on(LoadEvent::committed);
  EXPECT_EQ(deadline.armed_for, kFirstFrameWait);
  deadline.armed_for.reset();  // to see it armed again
  gate.on(LoadEvent::committed);
  // A commit just before the first wait ran out still gets the whole wait for its frame.
  EXPECT_EQ(deadline.armed_for, kFirstFrameWait);
  EXPECT_EQ(recorder.steps, "aa");
  EXPECT_TRUE(deadline.expire());
  EXPECT_EQ(recorder.steps, "aao");
}

}  // namespace
}  // namespace corvan::gtk
