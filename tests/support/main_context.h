#pragma once
// Runs GLib's default main context in tests that wait for D-Bus answers and signals.

#include <chrono>
#include <functional>

#include <glib.h>

namespace corvan::test {

// Runs the main context until the condition holds or the time is up.
inline bool iterate_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Wakes the iteration below when nothing else does.
    GSource* wake = g_timeout_source_new(10);
    g_source_set_callback(wake, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(wake, nullptr);
    g_main_context_iteration(nullptr, TRUE);
    g_source_destroy(wake);
    g_source_unref(wake);
  }
  return true;
}

// Lets the main context run for a while: for what must not happen.
inline void iterate_for(std::chrono::milliseconds time) {
  iterate_until([] { return false; }, time);
}

}  // namespace corvan::test
