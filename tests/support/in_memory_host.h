#pragma once
// A host that keeps its windows in memory, for tests of the core. It records every
// call in order as one readable line ("create_window popout-a url=... size=520x380
// ..."), keeps each window's state, lets a test make any operation fail, and lets it
// play the user, the operating system and a second launch: window events, monitors,
// deep-link URLs and notifications, build outcomes.
//
// Threads: the thread that constructs the host is its main thread. run_on_main runs
// a task at once there and queues it from any other thread; the test pumps the queue
// with run_pending_main_tasks() or pump_until(). Window operations called off the
// main thread are carried out but also noted in threading_violations().

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/app_config.h"
#include "host/host.h"

namespace corvan::host {

// A configuration like the built-in one, on the origin https://app.corvan.example,
// with small stand-in icon images whose bytes tell them apart.
const AppConfig& example_config();

// The operations whose outcome a test can choose.
enum class Operation {
  create_window,
  navigate,
  unminimize,
  focus,
  destroy,
  set_always_on_top,
  scale_factor,
  outer_position,
  inner_size,
  set_app_icon,
  listen,
  current_deep_link_urls,
  monitor_work_areas,
  zoom,
  set_zoom,
  maximized,
};

struct WindowState {
  WindowOptions options;  // as the window was created
  std::string url;        // the web view's current address
  bool minimised = false;
  bool focused = false;
  bool always_on_top = false;
  double scale = 1.0;
  PhysicalPosition position;  // outer top-left, physical pixels
  PhysicalSize size;          // inner size, physical pixels
  double zoom = 1.0;          // the page's zoom factor
  bool maximized = false;
};

// The page's side of one command call, answered from any thread.
class PendingCall {
 public:
  bool handled() const { return handled_; }
  bool answered() const;
  // The answer; only meaningful once answered().
  CommandAnswer answer() const;
  // The core let the reply go without calling it.
  bool dropped() const;

 private:
  friend class InMemoryHost;
  struct State {
    mutable std::mutex mutex;
    std::optional<CommandAnswer> answer;
    bool dropped = false;
    int replies = 0;
  };
  bool handled_ = false;
  std::shared_ptr<State> state_;
};

class InMemoryHost final : public Host {
 public:
  InMemoryHost();
  ~InMemoryHost() override;
  InMemoryHost(const InMemoryHost&) = delete;
  InMemoryHost& operator=(const InMemoryHost&) = delete;

  // ---- Host ----
  void register_single_instance(SecondLaunchHandler on_second_launch) override;
  void register_deep_link_receiver(std::string_view scheme) override;
  void register_command_handler(CommandHandler handler) override;
  void register_window_event_handler(WindowEventHandler handler) override;
  void register_setup(SetupStep step) override;
  void register_main_window_options(MainWindowOptions options) override;
  BuildResult build(const AppConfig& config) override;
  int run() override;
  bool has_window(std::string_view label) override;
  std::optional<std::string> create_window(const WindowOptions& options) override;
  bool navigate(std::string_view label, std::string_view url) override;
  bool unminimize(std::string_view label) override;
  bool focus(std::string_view label) override;
  bool destroy(std::string_view label) override;
  std::optional<std::string> set_always_on_top(std::string_view label, bool on_top) override;
  std::optional<double> scale_factor(std::string_view label) override;
  std::optional<PhysicalPosition> outer_position(std::string_view label) override;
  std::optional<PhysicalSize> inner_size(std::string_view label) override;
  std::optional<bool> maximized(std::string_view label) override;
  std::vector<LogicalRect> monitor_work_areas() override;
  std::optional<double> zoom(std::string_view label) override;
  bool set_zoom(std::string_view label, double factor) override;
  void set_app_icon(std::span<const std::uint8_t> png) override;
  bool run_on_main(Task task) override;
  bool is_main_thread() override;
  void listen(std::string_view event, EventListener listener) override;
  std::optional<std::vector<std::string>> current_deep_link_urls() override;

  // ---- The record of calls ----
  // Every call in order, one line each: the operation's name, then its label and
  // details ("navigate main https://...", "set_always_on_top popout-a 1").
  std::vector<std::string> calls() const;
  // Only the lines whose operation (first word) is one of `operations`.
  std::vector<std::string> calls(std::initializer_list<std::string_view> operations) const;
  void clear_calls();
  // Window operations that were called off the main thread.
  std::vector<std::string> threading_violations() const;

  // ---- Outcomes ----
  // The operation fails from now on: create_window and set_always_on_top give
  // `error_text`, getters give nothing, the others report false (and do nothing).
  void fail(Operation operation, std::string error_text = "host failure");
  // The operation throws std::runtime_error from now on (a misbehaving backend).
  void throw_from(Operation operation);
  void succeed(Operation operation);
  // What build() reports.
  void set_build_result(BuildResult result);
  // What run() returns once its session has ended.
  void set_exit_status(int status);

  // ---- Windows ----
  // A window that exists without the core having created it (e.g. "main").
  void add_window(std::string_view label, std::string_view url = {});
  std::optional<WindowState> window(std::string_view label) const;
  std::vector<std::string> window_labels() const;
  // Scale factor given to windows created from now on, and to one window.
  void set_default_scale(double scale);
  void set_scale(std::string_view label, double scale);
  void minimise(std::string_view label);
  // Every create_window also delivers a moved and a resized event at once, before
  // it returns, as some window systems do while mapping a window.
  void set_events_on_create(bool on);

  // ---- The user and the window system (call on the main thread) ----
  // Moves or resizes the window (physical pixels) and delivers the event.
  void move_window(std::string_view label, PhysicalPosition position);
  void resize_window(std::string_view label, PhysicalSize size);
  // Maximizes the window or leaves the maximized state, and delivers the event; its
  // position and size stay as they were (the tests read only the state).
  void set_maximized(std::string_view label, bool maximized);
  // The zoom keys: sets the page's zoom and delivers the zoomed event.
  void zoom_window(std::string_view label, double factor);
  // The close button: a close request, then the window is destroyed.
  void request_close(std::string_view label);
  // Delivers any event to the registered handler as is.
  void send_window_event(std::string_view label, WindowEventKind kind);
  void set_monitor_work_areas(std::vector<LogicalRect> areas);

  // ---- The operating system ----
  // The deep-link receiver's start-up URLs; nullopt makes the query fail.
  void set_startup_deep_link_urls(std::optional<std::vector<std::string>> urls);
  // Calls the listeners of `event` with the payload, on the calling thread.
  void emit(std::string_view event, const std::string& payload);
  std::size_t listener_count(std::string_view event) const;
  // A second launch: calls the registered callback on a background thread and
  // waits for it to return (the tasks it queues to the main thread stay queued).
  void second_launch(std::vector<std::string> args, std::string working_directory);

  // ---- The page ----
  // Hands a call to the registered command handler as the bridge would, on the
  // calling (main) thread; answers may arrive later from any thread.
  PendingCall start_call(std::string_view name, std::string_view args_json,
                         std::string_view window_label = "main");
  // start_call, then pumps until answered: nullopt when the call was not handled.
  std::optional<CommandAnswer> call(std::string_view name, std::string_view args_json,
                                    std::string_view window_label = "main");

  // ---- The main loop ----
  // Runs queued tasks (and those they queue) until none is left; gives how many ran.
  std::size_t run_pending_main_tasks();
  std::size_t pending_main_tasks() const;
  // Waits, without running any, until at least `count` tasks are queued. False
  // only after a very long wait (a hang).
  bool wait_for_main_tasks(std::size_t count);
  // Runs queued tasks until `done` holds, waiting for more when there are none.
  // False only if nothing arrived for a very long time (a hang, not a slow machine).
  bool pump_until(const std::function<bool()>& done);
  // The loop has ended: queued tasks are destroyed unrun, run_on_main refuses more.
  void stop_main_loop();

  // What run() does after the set-up step, inside the "event loop".
  void set_session(std::function<void(InMemoryHost&)> session);

  // ---- What the core did ----
  std::vector<std::string> registrations() const;
  std::string deep_link_scheme() const;
  // The last icon image set, and how many times one was set.
  std::vector<std::uint8_t> app_icon() const;
  int app_icon_changes() const;

 private:
  struct Failure {
    bool throws = false;
    std::string text;
  };

  void log(std::string line);
  void note_thread(std::string_view what);
  // Throws or gives the failure of `operation`, if one is set.
  std::optional<Failure> failure_of(Operation operation) const;
  void deliver_event(std::string_view label, WindowEventKind kind);
  std::optional<std::string> build_window(const WindowOptions& options);
  void wake();

  std::thread::id main_thread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t generation_ = 0;  // bumped by every queued task and answer

  std::vector<std::string> calls_;
  std::vector<std::string> violations_;
  std::map<Operation, Failure> failures_;
  BuildResult build_result_{BuildOutcome::built, {}};
  int exit_status_ = 0;
  const AppConfig* config_ = nullptr;

  std::map<std::string, WindowState, std::less<>> windows_;
  double default_scale_ = 1.0;
  bool events_on_create_ = false;
  std::vector<LogicalRect> work_areas_;
  std::optional<std::vector<std::string>> startup_urls_ = std::vector<std::string>{};
  std::multimap<std::string, std::shared_ptr<EventListener>, std::less<>> listeners_;

  std::deque<Task> main_tasks_;
  bool loop_gone_ = false;

  std::vector<std::string> registrations_;
  std::string scheme_;
  SecondLaunchHandler second_launch_handler_;
  CommandHandler command_handler_;
  WindowEventHandler window_event_handler_;
  SetupStep setup_step_;
  MainWindowOptions main_window_options_;
  std::function<void(InMemoryHost&)> session_;

  std::vector<std::uint8_t> app_icon_;
  int app_icon_changes_ = 0;
};

}  // namespace corvan::host
