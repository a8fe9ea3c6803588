/*
 * Runs a gate through scripted page-load events with a hand-fired deadline instead of a real
 * timer, and counts how often its callback ran. Every table row gets a fresh deadline, counter and
 * gate, so no row can affect the next.
 */
#include "platform/gtk/first_commit.h"

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "gtk/manual_deadline.h"

namespace corvan::gtk {
namespace {

using namespace std::chrono_literals;

struct Case {
  const char* name;
  std::vector<LoadEvent> events;
  bool expire_after;  // the deadline comes after the events (if it is still armed)
  // Counted after the optional expiry too: the row with only a start and expire_after set expects
  // 1, not 0.
  int opened_after_events;
};

TEST(FirstCommitGate, OpensOnceAtTheFirstCommitFailureOrDeadline) {
  using enum LoadEvent;
  const Case cases[] = {
      {"commit", {started, committed}, false, 1},
      {"redirect then commit", {started, redirected, committed}, false, 1},
      {"failure before the commit (no answer, refused)", {started, failed_before_commit}, false, 1},
      {"failure after the commit", {started, committed, failed_after_commit}, false, 1},
      {"later loads change nothing", {started, committed, started, committed}, true, 1},
      {"no commit yet: still closed", {started, redirected}, false, 0},
      {"a page that never answers opens at the deadline", {started}, true, 1},
      {"nothing at all opens at the deadline", {}, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ManualDeadline deadline;
    int opened = 0;
    // The callback captures the counter by reference, so the counter is declared first and
    // outlives the gate.
    FirstCommitGate gate(deadline, kFirstCommitWait, [&] { ++opened; });
    // Building the gate is enough to arm the deadline. The row with no events relies on this to
    // open at all.
    EXPECT_EQ(deadline.armed_for, kFirstCommitWait);
    EXPECT_FALSE(gate.is_open());
    for (LoadEvent event : c.events) gate.on(event);
    // In the "later loads" row the gate opened at the first commit, so this expiry must not raise
    // the count to 2.
    if (c.expire_after) deadline.expire();
    EXPECT_EQ(opened, c.opened_after_events);
    EXPECT_EQ(gate.is_open(), opened == 1);
    // Once open, the deadline is gone and nothing opens it again.
    if (opened == 1) {
      EXPECT_FALSE(deadline.armed_for.has_value());
      EXPECT_FALSE(deadline.expire());
      gate.on(committed);
      gate.on(failed_before_commit);
      EXPECT_EQ(opened, 1);
    }
  }
}

}  // namespace
}  // namespace corvan::gtk
