/*
 * Runs a table of event sequences through the gate and compares the actions it takes with a string
 * of letters. Each row gets its own deadline and recorder, so nothing carries over between rows,
 * and the string shows both how often and in what order the gate acted. Time passes only where a
 * row says wait_ran_out, so no test sleeps.
 */
#include "platform/gtk/view/first_frame.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/manual_deadline.h"

namespace corvan::gtk {
namespace {

using host_rules::ManualDeadline;

// What the gate did, in order: 'a' asked for a frame, 'o' opened.
struct Recorder {
  std::string steps;
  // The returned callbacks point back at this recorder, so it has to outlive the gate they are
  // given to.
  FirstFrameGate::Actions actions() {
    return {[this] { steps += 'a'; }, [this] { steps += 'o'; }};
  }
};

enum class Step { committed, finished, painted, wait_ran_out };

struct Case {
  const char* name;
  std::vector<Step> steps;
  const char* expected;
};

TEST(FirstFrameGate, AsksAtEachCommitAndOpensOnceAtAFrameOrAfterTheLoad) {
  using enum Step;
  const Case cases[] = {
      {"a frame painted after the commit", {committed, painted}, "ao"},
      {"a frame painted after the load", {committed, finished, painted}, "ao"},
      {"nothing before a commit: nothing asked, no wait", {wait_ran_out}, ""},
      {"a page still loading waits for its frame however long", {committed, wait_ran_out}, "a"},
      {"a loaded page that never paints opens when the wait runs out",
       {committed, finished, wait_ran_out}, "ao"},
      {"each commit asks again", {committed, committed, painted}, "aao"},
      {"a new commit stops the wait until its own load has finished",
       {committed, finished, committed, wait_ran_out}, "aa"},
      {"... and then waits again", {committed, finished, committed, finished, wait_ran_out}, "aao"},
      {"once open, nothing asks or opens again",
       {committed, painted, committed, finished, painted, wait_ran_out}, "ao"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ManualDeadline deadline;
    Recorder recorder;
    FirstFrameGate gate(deadline, kFirstFrameWait, recorder.actions());
    for (Step step : c.steps) {
      switch (step) {
        case committed: gate.on_commit(); break;
        case finished:
          gate.on_load_finished();
          // Only a closed gate starts the wait when a load finishes. In the last row the gate is
          // already open by then, so nothing may be armed.
          EXPECT_EQ(deadline.armed_for, gate.is_open() ? std::nullopt
                                                       : std::optional(kFirstFrameWait));
          break;
        case painted: gate.on_frame_painted(); break;
        case wait_ran_out: deadline.expire(); break;
      }
    }
    EXPECT_EQ(recorder.steps, c.expected);
    EXPECT_EQ(gate.is_open(), recorder.steps.ends_with('o'));
    // In the row committed, finished, painted, the wait armed at finished must be gone once the
    // frame opens the gate.
    if (gate.is_open()) {
      EXPECT_FALSE(deadline.armed_for.has_value());
    }
  }
}

}  // namespace
}  // namespace corvan::gtk
