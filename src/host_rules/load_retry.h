#pragma once
// A page that could not be reached loads again by itself, until it loads: at once
// when the network changes, otherwise on a back-off that starts at 1 s and doubles up
// to 30 s. The window has no reload button, so without this a program started before
// the network is up would keep the engine's error page for good.
//
// Only the address that failed is loaded again, and only while the window still means
// to show it: a navigation of the program replaces the retry, and the view itself is
// asked before each attempt (see `Reload`). A page that the site answered, with any
// HTTP status, is loaded and never retried. A certificate the engine refused is never
// accepted; it is tried again only after a network change (a captive portal that let
// go), never on the back-off.
//
// Never faster than the back-off: a failure while an attempt is already due moves
// nothing, the engine's error page (which loads and commits like a page) counts as no
// answer, and a network change restarts the back-off (an attempt at once, then 1 s
// again) at most once per longest delay, however often the monitor reports one: a
// laptop whose routes change all the time (VPN reconnects, containers, roaming) would
// otherwise ask a site that is down once a second, from every window. A change that
// comes sooner leaves the back-off as it runs.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host_rules/deadline.h"

namespace corvan::host_rules {

// Why a load failed, as far as loading it again goes.
enum class LoadFailure {
  unreachable,  // no answer: refused, reset, unreachable, name not resolved, timed out
  certificate,  // the TLS connection was refused (certificate, handshake)
  other,        // cancelled, refused by policy, a scheme the engine cannot load, ...
};

inline constexpr std::chrono::milliseconds kFirstRetryDelay = std::chrono::seconds(1);
inline constexpr std::chrono::milliseconds kLongestRetryDelay = std::chrono::seconds(30);

class LoadRetry {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // Loads the address again; gives false, loading nothing, when the window shows or is
  // about to show something else right now (the attempt is then skipped, as if failed).
  using Reload = std::function<bool(const std::string& url)>;

  LoadRetry(Reload reload, Deadline& deadline, Clock clock);
  LoadRetry(const LoadRetry&) = delete;
  LoadRetry& operator=(const LoadRetry&) = delete;
  ~LoadRetry();

  // The window's page failed before it committed; uri: the failing address.
  void failed(std::string_view uri, LoadFailure failure);
  // A page that the site answered has committed.
  void answered();
  // The program asks the window for another address: it replaces the retry.
  void navigation_requested();
  void network_changed(bool available);

  // The address that will be loaded again, if any.
  const std::optional<std::string>& target() const { return target_; }

 private:
  void forget();
  void schedule();  // the next attempt, one back-off step from now
  void attempt();

  Reload reload_;
  Deadline& deadline_;
  Clock clock_;
  std::optional<std::string> target_;
  bool network_change_only_ = false;  // a certificate failure
  bool due_ = false;                  // an attempt is armed on the deadline
  bool loading_ = false;              // an attempt is on its way
  std::chrono::milliseconds next_delay_ = kFirstRetryDelay;
  std::chrono::steady_clock::time_point last_failure_{};
  // Kept while the window loads other pages: it is the network's, not the page's.
  std::optional<std::chrono::steady_clock::time_point> last_network_restart_;
};

}  // namespace corvan::host_rules
