#include "platform/gtk/glib/deadline.h"

#include <chrono>
#include <optional>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

namespace corvan::gtk {
namespace {

using namespace std::chrono_literals;

// Runs the default main context until a zero time-out added now has fired: every
// source that was ready before it has had its turn by then.
void run_what_is_ready() {
  bool done = false;
  g_timeout_add(
      0,
      [](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &done);
  while (!done) g_main_context_iteration(nullptr, TRUE);
}

TEST(MainLoopDeadline, FiresOnceForTheLastArmingAndNeverAfterDisarmOrItsEnd) {
  std::vector<int> fired;
  MainLoopDeadline deadline;
  deadline.arm(0ms, [&] { fired.push_back(1); });
  deadline.arm(0ms, [&] { fired.push_back(2); });  // replaces the first
  run_what_is_ready();
  run_what_is_ready();
  EXPECT_EQ(fired, std::vector<int>{2});

  deadline.arm(0ms, [&] { fired.push_back(3); });
  deadline.disarm();
  run_what_is_ready();
  EXPECT_EQ(fired, std::vector<int>{2});

  // Armed again from its own expiry: the new arming stands.
  deadline.arm(0ms, [&] {
    fired.push_back(4);
    deadline.arm(0ms, [&] { fired.push_back(5); });
  });
  run_what_is_ready();
  run_what_is_ready();
  EXPECT_EQ(fired, (std::vector<int>{2, 4, 5}));

  {
    MainLoopDeadline gone;
    gone.arm(0ms, [&] { fired.push_back(6); });
  }
  run_what_is_ready();
  EXPECT_EQ(fired, (std::vector<int>{2, 4, 5}));
}

}  // namespace
}  // namespace corvan::gtk
