/*
 * Limits browser starts with one act flag and a sliding minute of start times.
 */
#include "host_rules/browser_starts.h"

namespace corvan::host_rules {

bool BrowserStarts::may_start(Clock::time_point now) {
  while (!starts_.empty() && now - starts_.front() >= std::chrono::minutes(1)) starts_.pop_front();
  // A refusal at the limit leaves the act unused, so a later call can still spend it.
  if (!act_unused_ || starts_.size() >= static_cast<std::size_t>(kStartsPerMinute)) return false;
  act_unused_ = false;
  starts_.push_back(now);
  return true;
}

}  // namespace corvan::host_rules
