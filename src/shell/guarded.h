#pragma once
// Handlers registered with the host must never let an exception out: the host's
// event loop cannot handle it, and a failure of ours must not end the program.

#include <utility>

namespace corvan::shell {

template <typename Work>
void guarded(Work&& work) noexcept {
  try {
    std::forward<Work>(work)();
  } catch (...) {
    // Dropped: every failure outside a command's answer is silent.
  }
}

}  // namespace corvan::shell
