/*
 * Checks the in-memory host itself, so that tests built on it can rely on its queue, its records
 * and its chosen failures. Each case builds its own host on the test's thread, which thereby
 * becomes the main thread, and plays the other side with short-lived threads or a registered
 * handler. The cases cover queued tasks, the end of the loop, command answers, window geometry and
 * events, failures, and calls made on the wrong thread.
 */
#include "support/in_memory_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>

namespace corvan::host {
namespace {

TEST(InMemoryHost, RunOnMainRunsAtOnceOnMainAndQueuesInOrderElsewhere) {
  InMemoryHost host;
  std::vector<int> order;
  EXPECT_TRUE(host.run_on_main([&] { order.push_back(0); }));
  EXPECT_EQ(order, std::vector<int>{0});
  std::thread([&] {
    EXPECT_FALSE(host.is_main_thread());
    // i is captured by value because the tasks run after the loop and its thread have ended.
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(host.run_on_main([&order, i] { order.push_back(i); }));
  }).join();
  // Joining the thread runs nothing: the three tasks stay queued until the main thread pumps them.
  EXPECT_EQ(order.size(), 1u);
  EXPECT_EQ(host.run_pending_main_tasks(), 3u);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

TEST(InMemoryHost, StoppingTheLoopDestroysQueuedTasksUnrunAndRefusesMore) {
  InMemoryHost host;
  auto witness = std::make_shared<int>(0);
  bool ran = false;
  std::thread([&] { host.run_on_main([&ran, witness] { ran = true; }); }).join();
  // One owner is the local pointer, the other the copy inside the queued task, so the count shows
  // when that task is destroyed.
  EXPECT_EQ(witness.use_count(), 2);
  host.stop_main_loop();
  EXPECT_EQ(witness.use_count(), 1) << "the queued task must be destroyed";
  EXPECT_FALSE(ran);
  EXPECT_FALSE(host.run_on_main([&] { ran = true; }));
  std::thread([&] { EXPECT_FALSE(host.run_on_main([&] { ran = true; })); }).join();
  EXPECT_FALSE(ran);
}

TEST(InMemoryHost, CallsAnsweredFromAWorkerArriveAndUnansweredOnesShowAsDropped) {
  InMemoryHost host;
  std::vector<std::thread> workers;
  host.register_command_handler([&](const CommandCall& call, Reply reply) {
    if (call.name == "later") {
      workers.emplace_back([reply] { reply(CommandAnswer{true, "42"}); });
    } else if (call.name != "drop") {
      return false;
    }
    return true;
  });
  auto answered = host.call("later", "{}");
  ASSERT_TRUE(answered.has_value());
  EXPECT_TRUE(answered->ok);
  EXPECT_EQ(answered->text, "42");

  PendingCall dropped = host.start_call("drop", "{}");
  EXPECT_TRUE(dropped.handled());
  // The handler let its reply go before start_call returned, so this holds without pumping.
  EXPECT_TRUE(dropped.dropped());
  EXPECT_FALSE(dropped.answered());
  EXPECT_FALSE(host.call("unknown", "{}").has_value());
  for (auto& worker : workers) worker.join();
}

TEST(InMemoryHost, WindowsKeepPhysicalGeometryAndReportEvents) {
  InMemoryHost host;
  std::vector<std::string> events;
  host.register_window_event_handler([&](const WindowEvent& event) {
    events.push_back(event.label + (event.kind == WindowEventKind::close_requested ? " close" : "") +
                     (event.kind == WindowEventKind::destroyed ? " destroyed" : ""));
  });
  host.set_default_scale(2.0);
  WindowOptions options;
  options.label = "popout-a";
  options.width = 100;  // below the minimum
  options.height = 300;
  options.min_width = 320;
  options.min_height = 220;
  options.position = LogicalPoint{10, -5};
  EXPECT_EQ(host.create_window(options), std::nullopt);
  // The width is raised to its minimum before scaling: 100 becomes 320, and 320 times 2.0 gives
  // 640. The height of 300 is above its minimum and gives 600.
  EXPECT_EQ(host.inner_size("popout-a")->width, 640u);
  EXPECT_EQ(host.inner_size("popout-a")->height, 600u);
  EXPECT_EQ(host.outer_position("popout-a")->x, 20);
  EXPECT_EQ(host.outer_position("popout-a")->y, -10);
  EXPECT_EQ(host.scale_factor("popout-a"), 2.0);
  EXPECT_TRUE(host.create_window(options).has_value()) << "one window per label";

  // destroy delivers the destroyed event alone, while request_close delivers a close request
  // before it.
  host.destroy("popout-a");
  host.add_window("popout-b");
  host.request_close("popout-b");
  EXPECT_EQ(events, (std::vector<std::string>{"popout-a destroyed", "popout-b close", "popout-b destroyed"}));
  EXPECT_TRUE(host.window_labels().empty());
}

TEST(InMemoryHost, InjectedFailuresAndThrowsUntilSucceed) {
  InMemoryHost host;
  host.add_window("w");
  host.fail(Operation::set_always_on_top, "refused");
  EXPECT_EQ(host.set_always_on_top("w", true), std::optional<std::string>("refused"));
  host.fail(Operation::scale_factor);
  EXPECT_FALSE(host.scale_factor("w").has_value());
  host.throw_from(Operation::focus);
  EXPECT_THROW(host.focus("w"), std::runtime_error);
  host.succeed(Operation::focus);
  host.succeed(Operation::set_always_on_top);
  EXPECT_TRUE(host.focus("w"));
  EXPECT_EQ(host.set_always_on_top("w", true), std::nullopt);
  EXPECT_TRUE(host.window("w")->always_on_top);
}

TEST(InMemoryHost, WindowOperationsOffTheMainThreadAreNoted) {
  InMemoryHost host;
  host.add_window("main");
  std::thread([&] { host.focus("main"); }).join();
  EXPECT_EQ(host.threading_violations(), std::vector<std::string>{"focus"});
}

}  // namespace
}  // namespace corvan::host
