#pragma once
// The window and web-view host as the program sees it. The core talks to windows
// only through this interface and finds every window by its label each time.
// Backends: platform/gtk (Linux), tests/support/in_memory_host (the tests' double), later macOS.
//
// Threading contract: registration, build and run happen on the main thread.
// Window operations (has_window .. monitor_work_areas, set_app_icon) are called on
// the main thread only; code on other threads reaches them through run_on_main.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/app_config.h"

namespace corvan::host {

struct LogicalPoint {
  double x = 0;
  double y = 0;
};

// Sizes and positions come from saved records and pages: any finite double. The
// backend clamps them to what its platform can take.
struct WindowOptions {
  std::string label;
  std::string url;
  std::string title;
  double width = 0;  // inner size, logical pixels
  double height = 0;
  double min_width = 0;
  double min_height = 0;
  // Outer top-left; none: centred on the screen, or cascaded down and right from a
  // window of the program that already stands there.
  std::optional<LogicalPoint> position;
  // Opens maximized; width, height and position are then where un-maximizing goes.
  bool maximized = false;
  bool resizable = true;
  bool always_on_top = false;
  bool transparent_titlebar = false;  // honoured where the platform has the notion
  std::string user_agent;
  double zoom = 1.0;  // the page's zoom factor (1.0: 100%), kMinZoom..kMaxZoom
};

// The page zooms a window may have: 50% to 300%.
inline constexpr double kMinZoom = 0.5;
inline constexpr double kMaxZoom = 3.0;

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct LogicalRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// The options of a window that the configuration defines (the main window).
inline WindowOptions window_options_for(const WindowDefinition& definition) {
  WindowOptions options;
  options.label = definition.label;
  options.url = definition.url;
  options.title = definition.title;
  options.width = definition.width;
  options.height = definition.height;
  options.min_width = definition.min_width;
  options.min_height = definition.min_height;
  options.user_agent = definition.user_agent;
  return options;  // no position: centred
}

// zoomed: the user changed the page zoom of the window (its keys or Ctrl+wheel).
// maximize_changed: the window was maximized or left the maximized state.
enum class WindowEventKind { moved, resized, close_requested, destroyed, zoomed, maximize_changed, other };

struct WindowEvent {
  std::string label;
  WindowEventKind kind = WindowEventKind::other;
};

// One command call from a page, already let through by the access check.
struct CommandCall {
  std::string name;
  std::string args_json;  // the page's arguments object as JSON text
  std::string window_label;
};

// The answer to a call: a JSON result text, or an error text for the page.
struct CommandAnswer {
  bool ok = false;
  std::string text;
};

// May be called once, from any thread; the host delivers the answer on its own thread.
using Reply = std::function<void(CommandAnswer)>;
// Returns false when the name is not one of the program's commands: the host then
// rejects the call as a command that does not exist (and never calls reply).
using CommandHandler = std::function<bool(const CommandCall&, Reply)>;
using WindowEventHandler = std::function<void(const WindowEvent&)>;
using SetupStep = std::function<void()>;
// Gives the options the configured main window opens with, from the configuration's.
using MainWindowOptions = std::function<WindowOptions(WindowOptions configured)>;
// A later launch's arguments (argument 0 included) and working directory, as UTF-8.
using SecondLaunchHandler =
    std::function<void(std::vector<std::string> args, std::string working_directory)>;
using EventListener = std::function<void(const std::string& payload)>;
using Task = std::function<void()>;

enum class BuildOutcome { built, handed_over, failed };

struct BuildResult {
  BuildOutcome outcome = BuildOutcome::failed;
  std::string error;  // the description when failed
};

class Host {
 public:
  virtual ~Host() = default;

  // Registrations, made before build in the program's order.
  virtual void register_single_instance(SecondLaunchHandler on_second_launch) = 0;
  virtual void register_deep_link_receiver(std::string_view scheme) = 0;
  virtual void register_command_handler(CommandHandler handler) = 0;
  virtual void register_window_event_handler(WindowEventHandler handler) = 0;
  virtual void register_setup(SetupStep step) = 0;
  // Asked on the main thread when run() creates the configured main window, before
  // the set-up step; without it the window opens as configured.
  virtual void register_main_window_options(MainWindowOptions options) = 0;

  // Builds the application: initialises the single-instance guard (which may hand
  // this launch over to a running copy) and then the deep-link receiver.
  virtual BuildResult build(const AppConfig& config) = 0;
  // Runs the event loop: creates the configured windows, runs the set-up step,
  // returns the exit status when the application has ended. Before it returns, the
  // tasks still queued by run_on_main are destroyed unrun and run_on_main refuses
  // further tasks: a worker waiting for a window task then wakes (its promise is
  // broken) instead of keeping the program from ending.
  virtual int run() = 0;

  // Windows, by label.
  virtual bool has_window(std::string_view label) = 0;
  // nullopt on success, else the host's error text.
  virtual std::optional<std::string> create_window(const WindowOptions& options) = 0;
  virtual bool navigate(std::string_view label, std::string_view url) = 0;
  virtual bool unminimize(std::string_view label) = 0;
  virtual bool focus(std::string_view label) = 0;
  // Closes at once, without a close request.
  virtual bool destroy(std::string_view label) = 0;
  // nullopt on success, else the host's error text.
  virtual std::optional<std::string> set_always_on_top(std::string_view label, bool on_top) = 0;
  virtual std::optional<double> scale_factor(std::string_view label) = 0;
  virtual std::optional<PhysicalPosition> outer_position(std::string_view label) = 0;
  virtual std::optional<PhysicalSize> inner_size(std::string_view label) = 0;
  // Whether the window is maximized (full screen aside).
  virtual std::optional<bool> maximized(std::string_view label) = 0;
  // The page zoom factor of the window's web view (1.0: 100%).
  virtual std::optional<double> zoom(std::string_view label) = 0;
  // Sets it without reporting a zoomed event; false when there is no such window.
  virtual bool set_zoom(std::string_view label, double factor) = 0;
  // Work areas of the connected monitors; empty when the host cannot tell.
  virtual std::vector<LogicalRect> monitor_work_areas() = 0;

  // Sets the application's icon (every window's, on Linux) from PNG bytes.
  virtual void set_app_icon(std::span<const std::uint8_t> png) = 0;

  // Runs the task at once when called on the main thread, else queues it to the
  // main loop in call order. False when it cannot be queued (the loop is gone); a
  // queued task that never runs is destroyed, never leaked.
  virtual bool run_on_main(Task task) = 0;
  virtual bool is_main_thread() = 0;

  // Named application events ("deep-link://new-url").
  virtual void listen(std::string_view event, EventListener listener) = 0;
  // The deep-link receiver's URLs of the latest open request (the start-up URLs);
  // nullopt when it fails.
  virtual std::optional<std::vector<std::string>> current_deep_link_urls() = 0;
};

}  // namespace corvan::host
