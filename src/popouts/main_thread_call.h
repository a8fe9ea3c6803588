#pragma once
// Runs work on the main thread from another thread and waits for its result.

#include <future>
#include <memory>
#include <optional>
#include <utility>

#include "host/host.h"

namespace corvan::popouts {

// The result of `work`, run on the main thread (at once when the caller is that
// thread). Nothing when the main loop is gone, or when the host destroys the task
// without running it: the task holds the only reference to the promise, so its
// destruction breaks the promise and wakes the caller instead of leaving it waiting.
template <typename Result, typename Work>
std::optional<Result> call_on_main(host::Host& host, Work work) {
  auto promise = std::make_shared<std::promise<Result>>();
  std::future<Result> future = promise->get_future();
  const bool queued = host.run_on_main([promise = std::move(promise), work = std::move(work)]() mutable {
    try {
      promise->set_value(work());
    } catch (...) {
      try {
        promise->set_exception(std::current_exception());
      } catch (...) {
        // Already satisfied: nothing left to report.
      }
    }
  });
  if (!queued) return std::nullopt;
  try {
    return future.get();
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace corvan::popouts
