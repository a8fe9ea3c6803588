/*
 * Replays sequences of load events into a LoadTracker and checks, event by event, whether the
 * requested load counts as settled. A request puts the tracker into waiting; a commit or an early
 * failure of that load ends it, while events of other loads leave it waiting. Without a request,
 * nothing settles.
 */
#include "platform/gtk/navigation/load_tracker.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace corvan::gtk {
namespace {

struct Step {
  LoadEvent event;
  std::string uri;
  // What settled_by must return for this event; true at most once in a case.
  bool settles;
};

struct Case {
  const char* name;
  std::vector<Step> after_request;
};

constexpr auto started = LoadEvent::started;
constexpr auto redirected = LoadEvent::redirected;
constexpr auto committed = LoadEvent::committed;
constexpr auto failed = LoadEvent::failed_before_commit;
constexpr auto failed_late = LoadEvent::failed_after_commit;

TEST(LoadTracker, OurLoadSettlesAtItsCommitOrItsOwnEarlyFailureOnly) {
  // The two addresses differ only in their last character, so a tracker that compared just host
  // and path would take the previous page's failure for ours.
  const std::string ours = "http://site/auth/desktop?code=b";
  const std::string previous = "http://site/auth/desktop?code=a";
  const std::vector<Case> cases{
      {"commit", {{started, ours, false}, {committed, ours, true}}},
      // Asked for while the previous page was still loading: that page fails once
      // ours is asked for, which must not let the next navigation cancel ours.
      {"previous page cancelled",
       {{failed_late, previous, false}, {started, ours, false}, {committed, ours, true}}},
      // The first page, still provisional, cancelled by ours.
      {"provisional page cancelled",
       {{failed, "corvan-local://index.html", false}, {started, ours, false}, {committed, ours, true}}},
      {"another load's failure reported after ours started",
       {{started, ours, false}, {failed, previous, false}, {committed, ours, true}}},
      {"ours fails before committing", {{started, ours, false}, {failed, ours, true}}},
      {"ours fails after a redirect",
       {{started, ours, false}, {redirected, "http://site/elsewhere", false},
        {failed, "http://site/elsewhere", true}}},
      {"ours fails after committing (already settled)",
       {{started, ours, false}, {committed, ours, true}, {failed_late, ours, false}}},
      {"settles once", {{started, ours, false}, {committed, ours, true}, {committed, ours, false}}},
  };
  for (const auto& [name, steps] : cases) {
    SCOPED_TRACE(name);
    LoadTracker tracker;
    tracker.requested();
    bool settled = false;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      // Looked at before the event is delivered, so step 0 also proves that requested() alone
      // starts the waiting.
      EXPECT_EQ(tracker.waiting(), !settled) << "before step " << i;
      EXPECT_EQ(tracker.settled_by(steps[i].event, steps[i].uri), steps[i].settles) << "step " << i;
      settled = settled || steps[i].settles;
    }
    // Holds for the whole table because each case has one settling step.
    EXPECT_FALSE(tracker.waiting());
  }
}

TEST(LoadTracker, LoadsNobodyAskedForSettleNothing) {
  LoadTracker tracker;
  EXPECT_FALSE(tracker.waiting());
  // Here requested() was not called, so even a commit must return false and leave the tracker
  // idle.
  for (const auto event : {started, redirected, committed, failed, failed_late}) {
    EXPECT_FALSE(tracker.settled_by(event, "http://site/terminal"));
  }
  EXPECT_FALSE(tracker.waiting());
}

}  // namespace
}  // namespace corvan::gtk
