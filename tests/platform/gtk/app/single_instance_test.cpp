/*
 * Checks two parts of passing on a second launch: to_utf8_text, which turns invalid bytes into
 * U+FFFD, and SecondLaunchDelivery, which hands queued launches to a callback on another thread.
 * The ordering test guards what it shares with that callback by a mutex and reads the results once
 * the delivery's scope has closed.
 */
#include "platform/gtk/app/single_instance.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace corvan::gtk {
namespace {

TEST(HandoverText, InvalidUtf8BecomesReplacementCharacters) {
  EXPECT_EQ(to_utf8_text("corvan://auth?code=1"), "corvan://auth?code=1");
  EXPECT_EQ(to_utf8_text("caf\xc3\xa9"), "caf\xc3\xa9");
  // The literal is split because a hex escape takes in the hex digits after it, and "b" is one.
  EXPECT_EQ(to_utf8_text("a\xff" "b"), "a\xef\xbf\xbd" "b");
  EXPECT_EQ(to_utf8_text("\xc3"), "\xef\xbf\xbd");
  EXPECT_EQ(to_utf8_text(""), "");
}

TEST(SecondLaunchDelivery, DeliversInOrderOneAtATimeOffTheCallingThread) {
  std::mutex mutex;
  std::condition_variable done;
  std::vector<std::string> seen;
  int running = 0;
  bool overlapped = false;
  bool on_queueing_thread = false;
  const auto queueing_thread = std::this_thread::get_id();
  {
    SecondLaunchDelivery delivery([&](std::vector<std::string> args, std::string directory) {
      {
        const std::lock_guard lock(mutex);
        overlapped = overlapped || running > 0;
        ++running;
        on_queueing_thread = on_queueing_thread || std::this_thread::get_id() == queueing_thread;
      }
      // Gives an overlapping callback the chance to run while running is still 1.
      std::this_thread::yield();
      const std::lock_guard lock(mutex);
      --running;
      seen.push_back(args.at(1) + "@" + directory);
      done.notify_all();
    });
    for (int i = 0; i < 20; ++i) {
      delivery.queue({{"/usr/bin/corvan-exchange", "arg" + std::to_string(i)}, "/tmp"});
    }
    // Declared after the delivery, so it is unlocked before the delivery is destroyed and cannot
    // block a callback then.
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return seen.size() == 20; });
  }
  for (int i = 0; i < 20; ++i) EXPECT_EQ(seen[i], "arg" + std::to_string(i) + "@/tmp");
  EXPECT_FALSE(overlapped);
  EXPECT_FALSE(on_queueing_thread);
}

TEST(SecondLaunchDelivery, StopsWhileIdle) {
  int calls = 0;
  {
    // Nothing is queued, so a destructor that waited for a launch would hang here.
    SecondLaunchDelivery delivery([&](std::vector<std::string>, std::string) { ++calls; });
  }
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace corvan::gtk
