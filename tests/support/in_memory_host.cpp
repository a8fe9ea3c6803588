/*
 * Simulates a desktop host in memory: windows are entries in a map keyed by label, and requests
 * leave a text line in a call log that can be read back. A typical window request records a call
 * from the wrong thread, logs itself, checks for an injected failure, and then locks the shared
 * mutex to read or change the map. Handlers, listeners and tasks run with that mutex released, so
 * they can call back into the host. Registrations and build come before run, which creates the
 * main window, runs setup and the session, drains queued tasks and then closes the loop. Page
 * calls take a separate path: the handler gets a reply object, and the caller pumps main-thread
 * tasks until that reply is used or destroyed.
 */
#include "support/in_memory_host.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace corvan::host {

namespace {

constexpr std::string_view kOrigin = "https://app.corvan.example";
constexpr std::string_view kUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Version/17.0 Safari/605.1.15 CorvanDesktop/0.5";
constexpr std::array<std::string_view, 7> kCommands = {
    "open_popout",     "close_popout", "list_popouts", "restore_popouts",
    "set_popout_on_top", "get_app_icon", "set_app_icon"};
constexpr std::array<std::string_view, 2> kWindowPatterns = {"main", "popout-*"};
// Stand-ins for the images: a PNG signature and a word that names the variant.
constexpr std::array<std::uint8_t, 12> kLightIcon = {0x89, 'P', 'N', 'G', '\r', '\n',
                                                     0x1a, '\n', 'l', 'i', 't', 'e'};
constexpr std::array<std::uint8_t, 12> kDarkIcon = {0x89, 'P', 'N', 'G', '\r', '\n',
                                                    0x1a, '\n', 'd', 'a', 'r', 'k'};
constexpr std::array<std::uint8_t, 12> kWindowIcon = {0x89, 'P', 'N', 'G', '\r', '\n',
                                                      0x1a, '\n', 'w', 'i', 'n', 'd'};

// Logical default screen when no monitors are set.
constexpr double kScreenWidth = 1920;
constexpr double kScreenHeight = 1080;

// Shortest form that reads back the same; integral values without a fraction.
std::string number_text(double value) {
  // The shortest form of a double needs at most 24 characters, so 64 leaves ample room and the
  // error branch is only a guard.
  std::array<char, 64> buffer{};
  // With no format given, to_chars picks the shorter of fixed and exponent notation, and fixed on
  // a tie: 1440 gives "1440", 1.25 gives "1.25", but 100000 gives "1e+05".
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  if (ec != std::errc{}) return "?";
  return std::string(buffer.data(), end);
}

std::string_view operation_name(Operation operation) {
  // There is no default case, so a compiler can warn when an enumerator is added without a name
  // here. The return after the switch covers values outside the enumeration.
  switch (operation) {
    case Operation::create_window: return "create_window";
    case Operation::navigate: return "navigate";
    case Operation::unminimize: return "unminimize";
    case Operation::focus: return "focus";
    case Operation::destroy: return "destroy";
    case Operation::set_always_on_top: return "set_always_on_top";
    case Operation::scale_factor: return "scale_factor";
    case Operation::outer_position: return "outer_position";
    case Operation::inner_size: return "inner_size";
    case Operation::set_app_icon: return "set_app_icon";
    case Operation::listen: return "listen";
    case Operation::current_deep_link_urls: return "current_deep_link_urls";
    case Operation::monitor_work_areas: return "monitor_work_areas";
    case Operation::zoom: return "zoom";
    case Operation::set_zoom: return "set_zoom";
    case Operation::maximized: return "maximized";
  }
  return "?";
}

std::string_view event_name(WindowEventKind kind) {
  switch (kind) {
    case WindowEventKind::moved: return "moved";
    case WindowEventKind::resized: return "resized";
    case WindowEventKind::close_requested: return "close_requested";
    case WindowEventKind::destroyed: return "destroyed";
    case WindowEventKind::zoomed: return "zoomed";
    case WindowEventKind::maximize_changed: return "maximize_changed";
    case WindowEventKind::other: return "other";
  }
  return "?";
}

// Rounds to the nearest pixel, halves away from zero, then limits the result so that it fits the
// 32-bit type: 100.5 at scale 2 gives 201. The bounds are long literals because lround returns
// long and std::clamp needs one type.
std::int32_t to_physical_coordinate(double logical, double scale) {
  return static_cast<std::int32_t>(std::clamp(std::lround(logical * scale), -1000000L, 1000000L));
}

// Lengths have a lower bound of 0, since a negative value would wrap to a huge one in the unsigned
// cast. 1100 at scale 1.5 gives 1650.
std::uint32_t to_physical_length(double logical, double scale) {
  return static_cast<std::uint32_t>(std::clamp(std::lround(logical * scale), 0L, 1000000L));
}

// Builds the log line for a window request. The operation name must stay the first word, because
// the filtered calls() selects on it. The title is written as it is and may contain spaces, so the
// rest of the line can't be split reliably on them.
std::string describe(const WindowOptions& o) {
  std::string line = "create_window " + o.label + " url=" + o.url + " title=" + o.title +
                     " size=" + number_text(o.width) + "x" + number_text(o.height) +
                     " min=" + number_text(o.min_width) + "x" + number_text(o.min_height) +
                     " pos=";
  line += o.position ? number_text(o.position->x) + "," + number_text(o.position->y)
                     : std::string("centred");
  line += std::string(" on_top=") + (o.always_on_top ? "1" : "0");
  line += std::string(" resizable=") + (o.resizable ? "1" : "0");
  line += std::string(" titlebar=") + (o.transparent_titlebar ? "transparent" : "standard");
  // Zoom and maximized appear only when they differ from the plain case, so the line for an
  // ordinary window has neither.
  if (o.zoom != 1.0) line += " zoom=" + number_text(o.zoom);
  if (o.maximized) line += " maximized";
  return line;
}

}  // namespace

// The configuration is built on the first call and shared by all callers. Its address stays valid
// until the program ends, which suits build(), as that keeps a pointer and not a copy.
const AppConfig& example_config() {
  static const AppConfig config = [] {
    AppConfig c;
    c.product_name = "Corvan Rizarodu";
    c.version = "0.5.0";
    c.bundle_id = "example.corvan.app.desktop";
    c.package_name = "corvan-exchange";
    c.package_description = "Corvan Rizarodu desktop app";
    c.site_origin = kOrigin;
    c.user_agent = kUserAgent;
    c.main_window = WindowDefinition{"main", "https://app.corvan.example/terminal", "Corvan Rizarodu",
                                     kUserAgent, 1440, 900, 1100, 700, true};
    c.policy = AccessPolicy{kCommands, kWindowPatterns, true};
    c.deep_link_scheme = "corvan";
    c.local_page_path = "/index.html";
    c.window_icon_png = kWindowIcon;
    c.light_icon_png = kLightIcon;
    c.dark_icon_png = kDarkIcon;
    c.minimum_macos_version = "10.13";
    return c;
  }();
  return config;
}

// ---- PendingCall ----

bool PendingCall::answered() const {
  // An object without state belongs to no call, so it reports neither an answer nor a drop.
  if (!state_) return false;
  std::lock_guard lock(state_->mutex);
  return state_->answer.has_value();
}

// Gives a default CommandAnswer while nothing has arrived, so check answered() first to tell that
// from a real reply.
CommandAnswer PendingCall::answer() const {
  if (!state_) return {};
  std::lock_guard lock(state_->mutex);
  return state_->answer.value_or(CommandAnswer{});
}

// Turns true when the last copy of the reply is destroyed unused; an answered call never becomes
// dropped.
bool PendingCall::dropped() const {
  if (!state_) return false;
  std::lock_guard lock(state_->mutex);
  return state_->dropped;
}

// ---- construction ----

InMemoryHost::InMemoryHost() : main_thread_(std::this_thread::get_id()) {}

InMemoryHost::~InMemoryHost() = default;

// Takes mutex_ itself, so callers must log before they lock it.
void InMemoryHost::log(std::string line) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(line));
}

// The main thread is whichever thread constructed the host. A call from another thread is recorded
// but not refused, and the request carries on as usual.
void InMemoryHost::note_thread(std::string_view what) {
  if (std::this_thread::get_id() == main_thread_) return;
  std::lock_guard lock(mutex_);
  violations_.emplace_back(what);
}

// Looks up the failure set for an operation, and throws if it was set by throw_from. The entry is
// not used up: it applies to each later request until succeed() removes it. This takes mutex_, so
// requests call it before locking.
std::optional<InMemoryHost::Failure> InMemoryHost::failure_of(Operation operation) const {
  std::optional<Failure> failure;
  {
    std::lock_guard lock(mutex_);
    auto it = failures_.find(operation);
    if (it != failures_.end()) failure = it->second;
  }
  // The lookup's lock has ended by here, so the exception leaves with the mutex already free.
  if (failure && failure->throws) {
    throw std::runtime_error(std::string(operation_name(operation)) + " threw");
  }
  return failure;
}

// Tells pump_until that something changed. The counter moves under the mutex, so a waiter can't
// miss the change between testing it and going to sleep.
void InMemoryHost::wake() {
  {
    std::lock_guard lock(mutex_);
    ++generation_;
  }
  changed_.notify_all();
}

// ---- registrations, build, run ----

void InMemoryHost::register_single_instance(SecondLaunchHandler on_second_launch) {
  log("register_single_instance");
  std::lock_guard lock(mutex_);
  registrations_.emplace_back("single_instance");
  second_launch_handler_ = std::move(on_second_launch);
}

void InMemoryHost::register_deep_link_receiver(std::string_view scheme) {
  log("register_deep_link_receiver " + std::string(scheme));
  std::lock_guard lock(mutex_);
  registrations_.emplace_back("deep_link_receiver");
  scheme_ = scheme;
}

void InMemoryHost::register_command_handler(CommandHandler handler) {
  log("register_command_handler");
  std::lock_guard lock(mutex_);
  registrations_.emplace_back("command_handler");
  command_handler_ = std::move(handler);
}

void InMemoryHost::register_window_event_handler(WindowEventHandler handler) {
  log("register_window_event_handler");
  std::lock_guard lock(mutex_);
  registrations_.emplace_back("window_event_handler");
  window_event_handler_ = std::move(handler);
}

void InMemoryHost::register_setup(SetupStep step) {
  log("register_setup");
  std::lock_guard lock(mutex_);
  registrations_.emplace_back("setup");
  setup_step_ = std::move(step);
}

void InMemoryHost::register_main_window_options(MainWindowOptions options) {
  log("register_main_window_options");
  std::lock_guard lock(mutex_);
  registrations_.emplace_back("main_window_options");
  main_window_options_ = std::move(options);
}

// Keeps the address of the configuration, so the object must live until run() has used it. The
// result is whatever set_build_result stored, and the configuration is kept either way.
BuildResult InMemoryHost::build(const AppConfig& config) {
  log("build");
  std::lock_guard lock(mutex_);
  config_ = &config;
  return build_result_;
}

// Plays the whole life of the program on the calling thread and returns once the session and the
// leftover tasks are done.
int InMemoryHost::run() {
  log("run");
  const AppConfig* config = nullptr;
  SetupStep setup;
  MainWindowOptions main_window_options;
  std::function<void(InMemoryHost&)> session;
  {
    // Everything is copied under the lock and used after it, so the callbacks can call the host
    // freely. A setup step or session replaced while run() is working has no effect on this run.
    std::lock_guard lock(mutex_);
    config = config_;
    setup = setup_step_;
    main_window_options = main_window_options_;
    session = session_;
  }
  // If build() was never called there is no configuration, and no main window is made.
  if (config && config->main_window.create_at_startup) {
    WindowOptions options = window_options_for(config->main_window);
    // The registered function gets the options derived from the configuration and returns the ones
    // really used, so the log shows its changes.
    if (main_window_options) options = main_window_options(std::move(options));
    // The host's own window: injected failures are for the program's requests.
    log(describe(options));
    build_window(options);
  }
  if (setup) {
    log("setup");
    setup();
  }
  // The session stands where a real event loop would be. Tasks it leaves queued still run before
  // the loop closes; after that run_on_main refuses new ones.
  if (session) session(*this);
  run_pending_main_tasks();
  stop_main_loop();
  // Read last, so a status set by the session or by a late task counts.
  std::lock_guard lock(mutex_);
  return exit_status_;
}

// ---- windows ----

bool InMemoryHost::has_window(std::string_view label) {
  note_thread("has_window");
  log("has_window " + std::string(label));
  std::lock_guard lock(mutex_);
  return windows_.find(label) != windows_.end();
}

// Returns an error text on failure and nothing on success, the reverse of the requests that return
// bool. Logging and injected failures are handled here, and build_window does the work.
std::optional<std::string> InMemoryHost::create_window(const WindowOptions& options) {
  note_thread("create_window");
  log(describe(options));
  if (auto failure = failure_of(Operation::create_window)) return failure->text;
  return build_window(options);
}

// Adds the window and works out its physical place and size. A label already in use gives an error
// text and leaves the existing window untouched.
std::optional<std::string> InMemoryHost::build_window(const WindowOptions& options) {
  bool deliver = false;
  {
    std::lock_guard lock(mutex_);
    if (windows_.find(options.label) != windows_.end()) {
      return "a window labelled " + options.label + " already exists";
    }
    WindowState state;
    state.options = options;
    state.url = options.url;
    state.focused = true;
    state.always_on_top = options.always_on_top;
    state.scale = default_scale_;
    state.zoom = options.zoom;
    state.maximized = options.maximized;
    // A size below the minimum is raised to it: width 800 with minimum 1100 gives 1100. The stored
    // options keep the requested figures.
    const double width = std::max(options.width, options.min_width);
    const double height = std::max(options.height, options.min_height);
    double x = 0;
    double y = 0;
    if (options.position) {
      x = options.position->x;
      y = options.position->y;
    } else {
      // Without a position the window is centred in the first work area, or in the default screen.
      // A 1440x900 window on 1920x1080 lands at (240, 90), which becomes (480, 180) at scale 2. A
      // window larger than the area gets an offset before its edge.
      LogicalRect screen{0, 0, kScreenWidth, kScreenHeight};
      if (!work_areas_.empty()) screen = work_areas_.front();
      x = screen.x + (screen.width - width) / 2;
      y = screen.y + (screen.height - height) / 2;
    }
    state.position = {to_physical_coordinate(x, state.scale), to_physical_coordinate(y, state.scale)};
    state.size = {to_physical_length(width, state.scale), to_physical_length(height, state.scale)};
    // A new window takes the focus, so the others lose it first and at most one is focused.
    for (auto& [label, other] : windows_) other.focused = false;
    windows_.emplace(options.label, std::move(state));
    deliver = events_on_create_;
  }
  // The events go out after the lock has ended and the window is in the map, so a handler can
  // query it. They still arrive inside the create call, before the caller has its result.
  if (deliver) {
    deliver_event(options.label, WindowEventKind::moved);
    deliver_event(options.label, WindowEventKind::resized);
  }
  return std::nullopt;
}

bool InMemoryHost::navigate(std::string_view label, std::string_view url) {
  note_thread("navigate");
  log("navigate " + std::string(label) + " " + std::string(url));
  if (failure_of(Operation::navigate)) return false;
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return false;
  // Only the current address changes; the stored options keep the one the window was created with.
  it->second.url = url;
  return true;
}

bool InMemoryHost::unminimize(std::string_view label) {
  note_thread("unminimize");
  log("unminimize " + std::string(label));
  if (failure_of(Operation::unminimize)) return false;
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return false;
  // Restoring does not bring back the focus, which minimise() took away; that needs a separate
  // focus() call.
  it->second.minimised = false;
  return true;
}

bool InMemoryHost::focus(std::string_view label) {
  note_thread("focus");
  log("focus " + std::string(label));
  if (failure_of(Operation::focus)) return false;
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  // A minimised window refuses the focus, so unminimize() has to come first. On refusal the window
  // that had the focus keeps it.
  if (it == windows_.end() || it->second.minimised) return false;
  for (auto& [other_label, other] : windows_) other.focused = false;
  it->second.focused = true;
  return true;
}

// The window leaves the map before the event is sent, so a handler that asks for it finds it gone.
// An unknown label or an injected failure returns false and sends no event.
bool InMemoryHost::destroy(std::string_view label) {
  note_thread("destroy");
  log("destroy " + std::string(label));
  if (failure_of(Operation::destroy)) return false;
  {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return false;
    windows_.erase(it);
  }
  // Like a real toolkit, destruction is reported at once, inside the call.
  deliver_event(label, WindowEventKind::destroyed);
  return true;
}

// Both an injected failure and an unknown label come back as text; an empty optional means
// success.
std::optional<std::string> InMemoryHost::set_always_on_top(std::string_view label, bool on_top) {
  note_thread("set_always_on_top");
  log("set_always_on_top " + std::string(label) + (on_top ? " 1" : " 0"));
  if (auto failure = failure_of(Operation::set_always_on_top)) return failure->text;
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return "no window labelled " + std::string(label);
  it->second.always_on_top = on_top;
  return std::nullopt;
}

// An empty result can mean an injected failure or an unknown label. The other window queries that
// return an optional work the same way.
std::optional<double> InMemoryHost::scale_factor(std::string_view label) {
  note_thread("scale_factor");
  log("scale_factor " + std::string(label));
  if (failure_of(Operation::scale_factor)) return std::nullopt;
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second.scale;
}

std::optional<PhysicalPosition> InMemoryHost::outer_position(std::string_view label) {
  note_thread("outer_position");
  log("outer_position " + std::string(label));
  if (failure_of(Operation::outer_position)) return std::nullopt;
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second.position;
}

std::optional<PhysicalSize> InMemoryHost::inner_size(std::string_view label) {
  note_thread("inner_size");
  log("inner_size " + std::string(label));
  if (failure_of(Operation::inner_size)) return std::nullopt;
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second.size;
}

std::optional<bool> InMemoryHost::maximized(std::string_view label) {
  note_thread("maximized");
  log("maximized " + std::string(label));
  if (failure_of(Operation::maximized)) return std::nullopt;
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second.maximized;
}

// An empty list means either an injected failure or that no areas were set. Centring in
// build_window reads the stored areas directly, so a failure injected here doesn't affect it.
std::vector<LogicalRect> InMemoryHost::monitor_work_areas() {
  note_thread("monitor_work_areas");
  log("monitor_work_areas");
  if (failure_of(Operation::monitor_work_areas)) return {};
  std::lock_guard lock(mutex_);
  return work_areas_;
}

std::optional<double> InMemoryHost::zoom(std::string_view label) {
  note_thread("zoom");
  log("zoom " + std::string(label));
  if (failure_of(Operation::zoom)) return std::nullopt;
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second.zoom;
}

// Stores the factor as given, with no limits, and sends no event; zoom_window is the variant that
// reports the change.
bool InMemoryHost::set_zoom(std::string_view label, double factor) {
  note_thread("set_zoom");
  log("set_zoom " + std::string(label) + " " + number_text(factor));
  if (failure_of(Operation::set_zoom)) return false;
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return false;
  it->second.zoom = factor;
  return true;
}

// An injected failure is silent: the icon and the change counter stay as they were, and only the
// log shows the request. Setting the same image again still counts as a change.
void InMemoryHost::set_app_icon(std::span<const std::uint8_t> png) {
  note_thread("set_app_icon");
  log("set_app_icon " + std::to_string(png.size()) + " bytes");
  if (failure_of(Operation::set_app_icon)) return;
  std::lock_guard lock(mutex_);
  app_icon_.assign(png.begin(), png.end());
  ++app_icon_changes_;
}

// ---- main thread ----

bool InMemoryHost::run_on_main(Task task) {
  // On the main thread the task runs at once, inside this call and ahead of anything queued. The
  // lock covers only the loop check, so the task itself can use the host.
  if (is_main_thread()) {
    {
      std::lock_guard lock(mutex_);
      if (loop_gone_) return false;
    }
    if (task) task();
    return true;
  }
  {
    // The check and the push share one lock, so no task can slip into the queue after
    // stop_main_loop has emptied it.
    std::lock_guard lock(mutex_);
    if (loop_gone_) return false;
    main_tasks_.push_back(std::move(task));
    // The counter is raised directly because wake() would take the mutex already held here.
    ++generation_;
  }
  changed_.notify_all();
  return true;
}

bool InMemoryHost::is_main_thread() { return std::this_thread::get_id() == main_thread_; }

// Runs tasks one at a time until the queue is empty, including those added by the tasks
// themselves, and returns how many it took. It doesn't check the thread, so the caller must be on
// the main one.
std::size_t InMemoryHost::run_pending_main_tasks() {
  std::size_t ran = 0;
  for (;;) {
    // Declared inside the loop, so each task and whatever it captured is destroyed before the next
    // one starts.
    Task task;
    {
      std::lock_guard lock(mutex_);
      if (main_tasks_.empty()) return ran;
      task = std::move(main_tasks_.front());
      main_tasks_.pop_front();
    }
    if (task) task();
    ++ran;
  }
}

std::size_t InMemoryHost::pending_main_tasks() const {
  std::lock_guard lock(mutex_);
  return main_tasks_.size();
}

// Waits until at least this many tasks are queued, without running them. It returns at once if
// they are already there, and false after two minutes.
bool InMemoryHost::wait_for_main_tasks(std::size_t count) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::minutes(2),
                           [&] { return main_tasks_.size() >= count; });
}

// Alternates between running main-thread tasks and testing the condition, and sleeps only when
// neither has anything new. The time limit applies to each wait, not to the whole call.
bool InMemoryHost::pump_until(const std::function<bool()>& done) {
  // Only a hang trips this; it is not a measure of speed.
  constexpr auto kHang = std::chrono::minutes(2);
  for (;;) {
    std::uint64_t seen = 0;
    {
      std::lock_guard lock(mutex_);
      // The counter is read before the tasks and the test. If it is 4 here and a worker calls
      // wake() just after done() returned false, it is 5 by the wait, which then ends at once
      // instead of sleeping through the change.
      seen = generation_;
    }
    run_pending_main_tasks();
    if (done()) return true;
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, kHang, [&] { return generation_ != seen; })) return false;
  }
}

// Closes the loop and discards what is queued. The tasks are moved out first because destroying
// one can drop the last copy of a reply, which calls wake() and so needs the mutex.
void InMemoryHost::stop_main_loop() {
  std::deque<Task> unrun;
  {
    std::lock_guard lock(mutex_);
    loop_gone_ = true;
    unrun.swap(main_tasks_);
  }
  unrun.clear();  // destroyed unrun, on the main thread
  wake();
}

void InMemoryHost::set_session(std::function<void(InMemoryHost&)> session) {
  std::lock_guard lock(mutex_);
  session_ = std::move(session);
}

// ---- events ----

void InMemoryHost::listen(std::string_view event, EventListener listener) {
  log("listen " + std::string(event));
  if (failure_of(Operation::listen)) return;
  std::lock_guard lock(mutex_);
  // Held by shared pointer, so emit can copy the list under the lock and call the listeners after
  // it. An injected failure above means the listener is silently not added.
  listeners_.emplace(std::string(event), std::make_shared<EventListener>(std::move(listener)));
}

std::optional<std::vector<std::string>> InMemoryHost::current_deep_link_urls() {
  log("current_deep_link_urls");
  if (failure_of(Operation::current_deep_link_urls)) return std::nullopt;
  std::lock_guard lock(mutex_);
  return startup_urls_;
}

// Calls the listeners registered at this moment, on the calling thread. One added by a listener
// during the call waits for the next emit.
void InMemoryHost::emit(std::string_view event, const std::string& payload) {
  std::vector<std::shared_ptr<EventListener>> targets;
  {
    std::lock_guard lock(mutex_);
    auto [first, last] = listeners_.equal_range(event);
    for (auto it = first; it != last; ++it) targets.push_back(it->second);
  }
  for (const auto& listener : targets) (*listener)(payload);
}

std::size_t InMemoryHost::listener_count(std::string_view event) const {
  std::lock_guard lock(mutex_);
  auto [first, last] = listeners_.equal_range(event);
  return static_cast<std::size_t>(std::distance(first, last));
}

void InMemoryHost::second_launch(std::vector<std::string> args, std::string working_directory) {
  SecondLaunchHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = second_launch_handler_;
  }
  if (!handler) return;
  // The handler runs on another thread, and join keeps the captured arguments alive until it ends.
  // Because the caller is blocked meanwhile, a handler that waits for a task on the calling thread
  // would never return; it should queue the task and go on.
  std::thread delivery([&] { handler(std::move(args), std::move(working_directory)); });
  delivery.join();
}

// The event is logged even when no handler is registered. The label isn't checked against the map,
// since a destroyed window is already gone when its event is sent.
void InMemoryHost::deliver_event(std::string_view label, WindowEventKind kind) {
  WindowEventHandler handler;
  {
    std::lock_guard lock(mutex_);
    calls_.push_back("event " + std::string(label) + " " + std::string(event_name(kind)));
    handler = window_event_handler_;
  }
  if (handler) handler(WindowEvent{std::string(label), kind});
}

// Changes no window state, so the event can be sent for any label.
void InMemoryHost::send_window_event(std::string_view label, WindowEventKind kind) {
  deliver_event(label, kind);
}

// Acts as a change from the user's side. The new value is stored before the event, so a handler
// that queries the window sees it. For an unknown label nothing is stored, but the event still
// goes out; moving, resizing and maximizing follow the same pattern.
void InMemoryHost::zoom_window(std::string_view label, double factor) {
  {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it != windows_.end()) it->second.zoom = factor;
  }
  deliver_event(label, WindowEventKind::zoomed);
}

void InMemoryHost::move_window(std::string_view label, PhysicalPosition position) {
  {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it != windows_.end()) it->second.position = position;
  }
  deliver_event(label, WindowEventKind::moved);
}

// The size is taken as given, without applying the minimum from the window's options.
void InMemoryHost::resize_window(std::string_view label, PhysicalSize size) {
  {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it != windows_.end()) it->second.size = size;
  }
  deliver_event(label, WindowEventKind::resized);
}

void InMemoryHost::set_maximized(std::string_view label, bool maximized) {
  {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it != windows_.end()) it->second.maximized = maximized;
  }
  deliver_event(label, WindowEventKind::maximize_changed);
}

void InMemoryHost::request_close(std::string_view label) {
  // The window still exists during this event, so the handler can read its position and size. It
  // can't prevent the close.
  deliver_event(label, WindowEventKind::close_requested);
  bool existed = false;
  {
    std::lock_guard lock(mutex_);
    // If the handler already called destroy(), nothing is left to erase and no second destroyed
    // event follows.
    existed = windows_.erase(std::string(label)) > 0;
  }
  if (existed) deliver_event(label, WindowEventKind::destroyed);
}

void InMemoryHost::set_monitor_work_areas(std::vector<LogicalRect> areas) {
  std::lock_guard lock(mutex_);
  work_areas_ = std::move(areas);
}

void InMemoryHost::set_startup_deep_link_urls(std::optional<std::vector<std::string>> urls) {
  std::lock_guard lock(mutex_);
  startup_urls_ = std::move(urls);
}

// ---- the page ----

PendingCall InMemoryHost::start_call(std::string_view name, std::string_view args_json,
                                     std::string_view window_label) {
  log("call " + std::string(name) + " " + std::string(args_json));
  CommandHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = command_handler_;
  }
  PendingCall pending;
  pending.state_ = std::make_shared<PendingCall::State>();
  // Without a handler the returned call is neither answered nor dropped.
  if (!handler) return pending;

  // The token lives as long as any copy of the reply; its end without an answer
  // is a dropped call.
  struct Token {
    Token(std::shared_ptr<PendingCall::State> s, InMemoryHost* h) : state(std::move(s)), host(h) {}
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;
    std::shared_ptr<PendingCall::State> state;
    // A plain pointer: the host must outlive every copy of the reply, since both answering and
    // dropping call wake() on it.
    InMemoryHost* host;
    ~Token() {
      {
        std::lock_guard lock(state->mutex);
        // Once there is an answer, the end of the token means nothing. Otherwise the drop is
        // recorded, and the state's lock ends before wake() takes the host's own.
        if (state->answer) return;
        state->dropped = true;
      }
      host->wake();
    }
  };
  auto token = std::make_shared<Token>(pending.state_, this);
  Reply reply = [token](CommandAnswer answer) {
    {
      std::lock_guard lock(token->state->mutex);
      // Every reply is counted, but only the first answer is kept, so a repeated one shows in the
      // count without changing the result.
      ++token->state->replies;
      if (!token->state->answer) token->state->answer = std::move(answer);
    }
    token->host->wake();
  };
  // The local reference goes now, leaving the reply as the only owner. Otherwise a reply dropped
  // inside the handler would go unnoticed until this function returned.
  token.reset();
  // The handler runs on the calling thread and may answer before it returns; its return value
  // tells whether it took the command.
  pending.handled_ =
      handler(CommandCall{std::string(name), std::string(args_json), std::string(window_label)},
              std::move(reply));
  return pending;
}

// Makes a call and waits for its outcome, giving nothing if the handler refused it. A hang or a
// dropped reply comes back as a failed answer with its own text.
std::optional<CommandAnswer> InMemoryHost::call(std::string_view name, std::string_view args_json,
                                                std::string_view window_label) {
  PendingCall pending = start_call(name, args_json, window_label);
  if (!pending.handled()) return std::nullopt;
  // Pumping, not just waiting, lets the tasks that the handler queued for the main thread run; a
  // plain wait would block them and the answer with them.
  if (!pump_until([&] { return pending.answered() || pending.dropped(); })) {
    return CommandAnswer{false, "(no answer: the call hung)"};
  }
  if (!pending.answered()) return CommandAnswer{false, "(no answer: the reply was dropped)"};
  return pending.answer();
}

// ---- test controls ----

std::vector<std::string> InMemoryHost::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<std::string> InMemoryHost::calls(std::initializer_list<std::string_view> operations) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> selected;
  for (const std::string& line : calls_) {
    // The first word must match in full: "focus main" gives "focus". A line without a space, such
    // as "build", is taken whole, because substr accepts npos as the length.
    std::string_view op = std::string_view(line).substr(0, line.find(' '));
    if (std::find(operations.begin(), operations.end(), op) != operations.end()) {
      selected.push_back(line);
    }
  }
  return selected;
}

// Empties the call log only; registrations and threading violations stay.
void InMemoryHost::clear_calls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

std::vector<std::string> InMemoryHost::threading_violations() const {
  std::lock_guard lock(mutex_);
  return violations_;
}

// Replaces any failure already set for the operation. The text reaches the caller only from
// create_window and set_always_on_top; other requests turn it into false, an empty result or
// silence.
void InMemoryHost::fail(Operation operation, std::string error_text) {
  std::lock_guard lock(mutex_);
  failures_[operation] = Failure{false, std::move(error_text)};
}

void InMemoryHost::throw_from(Operation operation) {
  std::lock_guard lock(mutex_);
  failures_[operation] = Failure{true, {}};
}

void InMemoryHost::succeed(Operation operation) {
  std::lock_guard lock(mutex_);
  failures_.erase(operation);
}

void InMemoryHost::set_build_result(BuildResult result) {
  std::lock_guard lock(mutex_);
  build_result_ = std::move(result);
}

void InMemoryHost::set_exit_status(int status) {
  std::lock_guard lock(mutex_);
  exit_status_ = status;
}

// Places a window directly in the map, with no log line, event, injected failure or change of
// focus. An existing window with this label is replaced, where create_window would report an
// error.
void InMemoryHost::add_window(std::string_view label, std::string_view url) {
  std::lock_guard lock(mutex_);
  WindowState state;
  state.options.label = label;
  state.options.url = url;
  state.url = url;
  state.scale = default_scale_;
  windows_.insert_or_assign(std::string(label), std::move(state));
}

// Returns a copy, so later changes to the window don't show in it.
std::optional<WindowState> InMemoryHost::window(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> InMemoryHost::window_labels() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> labels;
  for (const auto& [label, state] : windows_) labels.push_back(label);
  return labels;
}

// Affects windows added from now on; existing ones keep their scale.
void InMemoryHost::set_default_scale(double scale) {
  std::lock_guard lock(mutex_);
  default_scale_ = scale;
}

// Changes the scale alone. Position and size stay in the physical pixels worked out earlier, so
// the same window has a different logical size: 2880 pixels are 1440 at scale 2 and 2880 at scale
// 1.
void InMemoryHost::set_scale(std::string_view label, double scale) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it != windows_.end()) it->second.scale = scale;
}

// Sends no event and passes the focus to no other window, so afterwards there may be none focused.
void InMemoryHost::minimise(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it != windows_.end()) {
    it->second.minimised = true;
    it->second.focused = false;
  }
}

void InMemoryHost::set_events_on_create(bool on) {
  std::lock_guard lock(mutex_);
  events_on_create_ = on;
}

std::vector<std::string> InMemoryHost::registrations() const {
  std::lock_guard lock(mutex_);
  return registrations_;
}

std::string InMemoryHost::deep_link_scheme() const {
  std::lock_guard lock(mutex_);
  return scheme_;
}

std::vector<std::uint8_t> InMemoryHost::app_icon() const {
  std::lock_guard lock(mutex_);
  return app_icon_;
}

int InMemoryHost::app_icon_changes() const {
  std::lock_guard lock(mutex_);
  return app_icon_changes_;
}

}  // namespace corvan::host
