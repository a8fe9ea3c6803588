/*
 * Plays timelines of load failures, answers, network changes and waits against LoadRetry and
 * checks when it loads which address again. Nothing here sleeps: ManualTime is both the deadline
 * LoadRetry arms and the source of the clock it reads, so a wait step runs a due attempt at its
 * exact moment. Each case gets a fresh LoadRetry, whose load callback writes time and address to a
 * list; that list and the deadline left at the end are compared with the table. The last test
 * destroys a LoadRetry while an attempt is due.
 */
#include "host_rules/load_retry.h"

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace corvan::host_rules {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using TimePoint = std::chrono::steady_clock::time_point;

// A clock and a deadline that move only when the test lets time pass.
class ManualTime final : public Deadline {
 public:
  // Holds one deadline at a time: arming again replaces the earlier one.
  void arm(milliseconds after, Expired expired) override {
    due_ = now + after;
    expired_ = std::move(expired);
  }
  void disarm() override {
    due_.reset();
    expired_ = nullptr;
  }
  // Runs the deadlines that fall within the span, its last instant included, and also those armed
  // by the callbacks on the way. With a site that is down, a failure at 0 s and a single wait of
  // 10 s make attempts at 1, 3 and 7 s.
  void pass(milliseconds span) {
    const TimePoint end = now + span;
    while (due_ && *due_ <= end) {
      // The clock shows the due time, not the end of the span, so a deadline armed by the callback
      // counts from there.
      now = *due_;
      // Both members are emptied before the callback runs, since it may arm again; clearing them
      // afterwards would wipe out the new deadline.
      due_.reset();
      std::exchange(expired_, nullptr)();
    }
    now = end;
  }
  std::optional<milliseconds> due_in() const {
    if (!due_) return std::nullopt;
    return std::chrono::duration_cast<milliseconds>(*due_ - now);
  }

  TimePoint now{};

 private:
  std::optional<TimePoint> due_;
  Expired expired_;
};

// What happens next, in the window's order.
struct Step {
  // The kind decides which fields count: fail reads uri and failure, wait reads span, network,
  // elsewhere and down read flag, and answer and program read none.
  enum Kind { fail, answer, program, network, wait, elsewhere, down } kind;
  std::string uri;
  LoadFailure failure = LoadFailure::unreachable;
  // network: available; elsewhere: the view shows or is about to show another page;
  // down: each attempt fails at once, as a site that is down does
  bool flag = false;
  milliseconds span{};
};

const std::string kPage = "http://site/terminal";
const std::string kOther = "http://site/auth/desktop?code=c";

Step fail(LoadFailure failure = LoadFailure::unreachable, std::string uri = kPage) {
  return {Step::fail, std::move(uri), failure};
}
Step answer() { return {Step::answer, {}, LoadFailure::other, false, {}}; }
Step program() { return {Step::program, {}, LoadFailure::other, false, {}}; }
Step network(bool available) { return {Step::network, {}, LoadFailure::other, available}; }
Step wait(milliseconds span) { return {Step::wait, {}, LoadFailure::other, false, span}; }
Step elsewhere(bool busy) { return {Step::elsewhere, {}, LoadFailure::other, busy}; }
// Affects only the attempts LoadRetry makes; the first failure still needs its own fail step.
Step down() { return {Step::down, {}, LoadFailure::other, true}; }

struct Reloaded {
  milliseconds at;
  std::string uri;
  bool operator==(const Reloaded&) const = default;
};

// GoogleTest finds this through the type's namespace and uses it to print the lists when they
// differ.
void PrintTo(const Reloaded& reloaded, std::ostream* out) {
  *out << reloaded.uri << " at " << reloaded.at.count() << " ms";
}

// Reload times count from the start of the case, due_at_end from its last step: a last reload at
// 91 s that fails at once, with 30 s due, puts the next attempt at 121 s.
struct Case {
  const char* name;
  std::vector<Step> steps;
  std::vector<Reloaded> reloads;
  std::optional<milliseconds> due_at_end;  // the next attempt, from the end
};

// Each attempt fails again at once (the site is still down).
std::vector<Step> attempts_failing(std::vector<milliseconds> waits, LoadFailure failure = LoadFailure::unreachable) {
  // The attempt runs inside the wait and the fail step after it is its outcome, so each span has
  // to reach the next delay: 1 s, 2 s and 4 s give attempts at 1, 3 and 7 s.
  std::vector<Step> steps;
  for (const auto span : waits) {
    steps.push_back(wait(span));
    steps.push_back(fail(failure));
  }
  return steps;
}

// The network monitor reports a change every `every`, `times` times.
std::vector<Step> flapping(milliseconds every, int times) {
  // In the table, 190 changes 500 ms apart last 95 s. The back-off restarts at 30.5, 60.5 and 90.5
  // s; the attempt at 93.5 s fails, the next is due 4 s later at 97.5 s, which leaves 2.5 s at the
  // end.
  std::vector<Step> steps;
  for (int i = 0; i < times; ++i) {
    steps.push_back(wait(every));
    steps.push_back(network(true));
  }
  return steps;
}

std::vector<Step> operator+(std::vector<Step> first, const std::vector<Step>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

TEST(LoadRetry, LoadsTheFailedAddressAgainOnTheBackOffOrAtOnceOnANetworkChange) {
  using LF = LoadFailure;
  const auto certificate = LF::certificate;
  // Stands for a cancelled load, whose effect depends on the moment. Cancelling the attempt on its
  // way brings the next back-off step (1 s, then 3 s); for another address, or after
  // navigation_requested(), it arms nothing.
  const auto cancelled = LF::other;
  const std::vector<Case> cases{
      {"unreachable: 1 s, doubling up to 30 s",
       std::vector{fail()} + attempts_failing({1s, 2s, 4s, 8s, 16s, 30s, 30s}),
       {{1s, kPage}, {3s, kPage}, {7s, kPage}, {15s, kPage}, {31s, kPage}, {61s, kPage}, {91s, kPage}},
       30s},
      {"an attempt that loads is the last",
       {fail(), wait(1s), answer(), wait(120s)}, {{1s, kPage}}, std::nullopt},
      {"the site answered from the start (any HTTP status): nothing to retry",
       {answer(), wait(120s)}, {}, std::nullopt},
      {"a page that loaded starts the back-off again at 1 s",
       std::vector{fail()} + attempts_failing({1s, 2s, 4s}) + std::vector{wait(8s), answer(), wait(50s), fail(),
                                                                          wait(1s)},
       {{1s, kPage}, {3s, kPage}, {7s, kPage}, {15s, kPage}, {66s, kPage}}, std::nullopt},
      {"a second failure while an attempt is due neither hurries nor doubles it",
       {fail(), wait(500ms), fail(), wait(500ms), fail(), wait(2s), fail()},
       {{1s, kPage}, {3s, kPage}}, 4s},
      {"a cancelled load changes nothing",
       {fail(), wait(500ms), fail(cancelled), wait(500ms)}, {{1s, kPage}}, std::nullopt},
      {"an attempt cancelled by the engine waits for the next step",
       {fail(), wait(1s), fail(cancelled), wait(2s), fail(cancelled, kOther), wait(4s)},
       {{1s, kPage}, {3s, kPage}}, std::nullopt},
      {"the newest failed address is the one loaded again",
       {fail(), wait(500ms), fail(LF::unreachable, kOther), wait(500ms)}, {{1s, kOther}}, std::nullopt},
      {"a navigation of the program replaces a due retry",
       {fail(), wait(500ms), program(), wait(120s)}, {}, std::nullopt},
      {"... and an attempt on its way, whose cancellation then changes nothing",
       {fail(), wait(1s), program(), fail(cancelled), wait(120s)}, {{1s, kPage}}, std::nullopt},
      {"the program's own address that fails is retried, from 1 s",
       std::vector{fail()} + attempts_failing({1s, 2s, 4s}) +
           std::vector{wait(1s), program(), fail(LF::unreachable, kOther), wait(1s)},
       {{1s, kPage}, {3s, kPage}, {7s, kPage}, {9s, kOther}}, std::nullopt},
      {"while the window is busy elsewhere, attempts are skipped at the back-off's pace",
       {fail(), elsewhere(true), wait(1s), wait(2s), elsewhere(false), wait(4s)},
       {{7s, kPage}}, std::nullopt},
      {"network change: at once, and the back-off starts again",
       std::vector{fail()} + attempts_failing({1s, 2s, 4s}) + std::vector{wait(2s), network(true), fail(),
                                                                          wait(1s)},
       {{1s, kPage}, {3s, kPage}, {7s, kPage}, {9s, kPage}, {10s, kPage}}, std::nullopt},
      {"network change right after a failure: 1 s after it, not sooner",
       {fail(), wait(200ms), network(true), wait(800ms)}, {{1s, kPage}}, std::nullopt},
      {"a network that flaps restarts the back-off once per longest delay, no more",
       std::vector{down(), fail()} + flapping(500ms, 190),
       {{1s, kPage}, {2s, kPage}, {4s, kPage}, {8s, kPage}, {16s, kPage},
        {30500ms, kPage}, {31500ms, kPage}, {33500ms, kPage}, {37500ms, kPage}, {45500ms, kPage},
        {60500ms, kPage}, {61500ms, kPage}, {63500ms, kPage}, {67500ms, kPage}, {75500ms, kPage},
        {90500ms, kPage}, {91500ms, kPage}, {93500ms, kPage}},
       2500ms},
      {"a change sooner than the longest delay after the last restart leaves the back-off as it runs",
       {down(), fail(), wait(10s), network(true), wait(10s), network(true), wait(25s)},
       {{1s, kPage}, {3s, kPage}, {7s, kPage}, {10s, kPage}, {11s, kPage}, {13s, kPage}, {17s, kPage},
        {25s, kPage}, {41s, kPage}},
       26s},
      {"a network change while an attempt is on its way waits for its outcome",
       {fail(), wait(1s), network(true), wait(500ms), fail(), wait(1s)}, {{1s, kPage}, {2500ms, kPage}},
       std::nullopt},
      {"a network that went away stops nothing (the monitor can be wrong)",
       {fail(), network(false), wait(1s), fail(), network(false), wait(2s)},
       {{1s, kPage}, {3s, kPage}}, std::nullopt},
      {"network change with nothing failed: nothing",
       {network(true), wait(60s)}, {}, std::nullopt},
      {"certificate refused: never on the back-off",
       {fail(certificate), wait(300s)}, {}, std::nullopt},
      {"certificate refused: once at each network change, which a due retry gives way to",
       {fail(), wait(500ms), fail(certificate), wait(300s), network(false), wait(1s), network(true), fail(certificate),
        wait(300s), network(true)},
       {{301500ms, kPage}, {601500ms, kPage}}, std::nullopt},
      {"certificate refused, then unreachable: the back-off again",
       {fail(certificate), wait(10s), network(true), fail(), wait(1s)}, {{10s, kPage}, {11s, kPage}},
       std::nullopt},
      {"certificate refused while the window is busy elsewhere: the next network change",
       {fail(certificate), elsewhere(true), wait(10s), network(true), elsewhere(false), wait(300s), network(true)},
       {{310s, kPage}}, std::nullopt},
  };
  for (const auto& [name, steps, expected_reloads, due_at_end] : cases) {
    SCOPED_TRACE(name);
    ManualTime time;
    const TimePoint start = time.now;
    bool busy_elsewhere = false;
    bool site_down = false;
    std::vector<Reloaded> reloads;
    // Starts empty because the load callback calls back into this same object. Being declared
    // after time and the lists, it is destroyed before them, while the deadline it uses still
    // exists.
    std::optional<LoadRetry> retry;
    retry.emplace(
        [&](const std::string& url) {
          // False says that no load was started. LoadRetry then keeps to the back-off, skipping 1
          // s and 3 s and loading at 7 s, or waits for the next network change after a refused
          // certificate.
          if (busy_elsewhere) return false;
          reloads.push_back({std::chrono::duration_cast<milliseconds>(time.now - start), url});
          // Told before the view's call returns, as a refused connection can be.
          if (site_down) retry->failed(url, LoadFailure::unreachable);
          return true;
        },
        time, [&] { return time.now; });
    for (const Step& step : steps) {
      switch (step.kind) {
        case Step::fail:
          retry->failed(step.uri, step.failure);
          break;
        case Step::answer:
          retry->answered();
          break;
        case Step::program:
          retry->navigation_requested();
          break;
        case Step::network:
          retry->network_changed(step.flag);
          break;
        case Step::wait:
          time.pass(step.span);
          break;
        case Step::elsewhere:
          busy_elsewhere = step.flag;
          break;
        case Step::down:
          site_down = step.flag;
          break;
      }
    }
    EXPECT_EQ(reloads, expected_reloads);
    // Nullopt has to match too: a case that expects no further attempt fails if a deadline is
    // still armed.
    EXPECT_EQ(time.due_in(), due_at_end);
  }
}

TEST(LoadRetry, NothingIsLoadedOnceTheRetryIsGone) {
  // Lives outside the inner block so that its deadline can be read after the retry is destroyed.
  ManualTime time;
  int reloads = 0;
  {
    LoadRetry retry([&](const std::string&) {
      ++reloads;
      return true;
    }, time, [&] { return time.now; });
    retry.failed(kPage, LoadFailure::unreachable);
    EXPECT_EQ(time.due_in(), std::optional(milliseconds(1s)));
  }
  // Its deadline went with it, so the main loop never calls into a retry that is gone.
  EXPECT_EQ(time.due_in(), std::nullopt);
  time.pass(60s);
  EXPECT_EQ(reloads, 0);
}

}  // namespace
}  // namespace corvan::host_rules
