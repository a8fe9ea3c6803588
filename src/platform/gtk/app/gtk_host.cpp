#include "platform/gtk/app/gtk_host.h"

#include <utility>

#include "platform/gtk/downloads/downloads.h"
#include "platform/gtk/windows/icons.h"
#include "platform/gtk/view/rendering.h"
#include "platform/gtk/app/sandbox_check.h"
#include "platform/gtk/app/startup_urls.h"
#include "platform/gtk/app/web_context.h"

namespace corvan::gtk {

GtkHost::GtkHost(int argc, char** argv, RunningCopy running_copy)
    : argv_(argv, argv + argc), running_copy_(running_copy) {
  arguments_.reserve(argv_.size());
  for (char* argument : argv_) arguments_.push_back(to_utf8_text(argument));
  argv_.push_back(nullptr);  // GLib wants argv[argc] == NULL
}

GtkHost::~GtkHost() {
  // Queued work may still hold replies and windows' business: it goes first, then
  // the thread that may be queueing more, then the windows.
  dispatcher_.close();
  second_launches_.reset();
  windows_.reset();
}

void GtkHost::register_single_instance(host::SecondLaunchHandler on_second_launch) {
  on_second_launch_ = std::move(on_second_launch);
}

void GtkHost::register_deep_link_receiver(std::string_view scheme) {
  deep_link_scheme_ = std::string(scheme);
}

void GtkHost::register_command_handler(host::CommandHandler handler) {
  command_handler_ = std::move(handler);
}

void GtkHost::register_window_event_handler(host::WindowEventHandler handler) {
  window_event_handler_ = std::move(handler);
}

void GtkHost::register_setup(host::SetupStep step) { setup_ = std::move(step); }

void GtkHost::register_main_window_options(host::MainWindowOptions options) {
  main_window_options_ = std::move(options);
}

host::BuildResult GtkHost::build(const AppConfig& config) {
  config_ = &config;
  // Runs while GTK opens the display and the application registers; read at the end.
  std::optional<SandboxTrial> sandbox_trial;
  if (engine_uses_bubblewrap(engine_sandbox_setting())) sandbox_trial.emplace();
  // Positions can be read and restored only under X11; XWayland serves where the
  // session is Wayland. Must be said before GDK opens anything.
  gdk_set_allowed_backends("x11,wayland");
  g_set_application_name(std::string(config.product_name).c_str());

  application_ = std::make_unique<Application>(config.bundle_id);
  const std::span<char*> argv(argv_.data(), argv_.size() - 1);
  std::optional<InstanceClaim> claim;
  // The launcher has probed the bus already and handed over to an answering copy;
  // a primary module is loaded only when there was none, or it did not answer.
  const bool bus_usable = running_copy_ != RunningCopy::unreachable;
  const bool guarded = static_cast<bool>(on_second_launch_) &&
                       (running_copy_ == RunningCopy::none || running_copy_ == RunningCopy::answering);
  if (!guarded) {
    g_application_set_flags(application_->gapplication(),
                            static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE |
                                                           G_APPLICATION_NON_UNIQUE));
  }

  // Before a primary registers: GtkApplication initialises GTK while it registers
  // and would end the process itself if there were no display.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = gdk_get_display_arg_name();
    return {host::BuildOutcome::failed,
            std::string("cannot open display ") + (display != nullptr ? display : "(none set)")};
  }
  if (!bus_usable) register_unguarded_without_bus(application_->gapplication());
  if (guarded && bus_usable) {
    // On the connection GApplication takes next (GLib's shared one), before the name.
    GError* error = nullptr;
    const auto bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    g_clear_error(&error);
    startup_marker_ = std::make_unique<StartupMarker>(bus.get(), config.bundle_id);
    claim = claim_single_instance(application_->gapplication(), argv);
    // Another copy won the name since the check above.
    if (claim->role == InstanceRole::handed_over) return {host::BuildOutcome::handed_over, {}};
  }
  if (claim && claim->role == InstanceRole::primary) {
    second_launches_ = std::make_unique<SecondLaunchDelivery>(on_second_launch_);
  }
  bridge_ = make_bridge_environment(config, dispatcher_);
  if (!bridge_) return {host::BuildOutcome::failed, "no source of random numbers"};

  if (deep_link_scheme_) startup_urls_ = startup_urls(arguments_, *deep_link_scheme_);
  if (sandbox_trial) {
    const auto trial = sandbox_trial->finish(std::chrono::seconds(1));
    if (auto failure = sandbox_start_failure(trial, read_apparmor_state(), own_apparmor_profile())) {
      return {host::BuildOutcome::failed, std::move(*failure)};
    }
  }
  return {host::BuildOutcome::built, {}};
}

int GtkHost::run() {
  if (!application_ || !bridge_) return 1;
  bridge_->handler = command_handler_;
  const std::span<char*> argv(argv_.data(), argv_.size() - 1);
  const int status = application_->run(
      argv, {[this] { on_ready(); },
             [this](Handover handover) {
               if (second_launches_) second_launches_->queue(std::move(handover));
             },
             // From here on no task reaches the main thread. GLib may still dispatch
             // what is pending before run() returns, and no pop-out may open then:
             // it would be destroyed at once, yet come back at the next start.
             [this] { dispatcher_.close(); }});
  dispatcher_.close();
  second_launches_.reset();
  windows_.reset();
  desktop_style_.reset();
  return status;
}

void GtkHost::on_ready() {
  // The web context must exist, with its sandbox, before the first web view.
  web_context_ = make_web_context(*config_);
  // After the application has registered: it names the notifications' bus.
  notifications_ = std::make_shared<DesktopNotifications>(application_->gapplication());
  // Asked now, answered whenever the portal answers: no window waits for it.
  GApplication* gapplication = application_->gapplication();
  desktop_style_ = std::make_unique<DesktopStyle>(
      g_application_get_is_remote(gapplication) ? nullptr : g_application_get_dbus_connection(gapplication),
      gtk_settings_get_default());
  attach_downloads(web_context_.get(), application_->gapplication(), notifications_,
                   config_->site_origin);
  windows_ = std::make_unique<WindowRegistry>(
      application_->gtk_application(), web_context_.get(), gpu_rendering_available(), *bridge_,
      std::string(config_->main_window.label), [this](const host::WindowEvent& event) {
        if (window_event_handler_) window_event_handler_(event);
      }, notifications_);
  apply_window_icon(window_icon_from_png(config_->window_icon_png), {});
  if (config_->main_window.create_at_startup) {
    host::WindowOptions options = host::window_options_for(config_->main_window);
    if (main_window_options_) options = main_window_options_(std::move(options));
    create_window(options);
  }
  if (setup_) setup_();
  // The main loop runs next and answers later launches itself.
  startup_marker_.reset();
}

bool GtkHost::has_window(std::string_view label) { return windows_ && windows_->has(label); }

std::optional<std::string> GtkHost::create_window(const host::WindowOptions& options) {
  if (!windows_) return "the application is not running";
  return windows_->create(options);
}

bool GtkHost::navigate(std::string_view label, std::string_view url) {
  return windows_ && windows_->navigate(label, url);
}

bool GtkHost::unminimize(std::string_view label) { return windows_ && windows_->unminimize(label); }

bool GtkHost::focus(std::string_view label) { return windows_ && windows_->focus(label); }

bool GtkHost::destroy(std::string_view label) { return windows_ && windows_->destroy(label); }

std::optional<std::string> GtkHost::set_always_on_top(std::string_view label, bool on_top) {
  if (!windows_) return "no window labelled " + std::string(label);
  return windows_->set_always_on_top(label, on_top);
}

std::optional<double> GtkHost::scale_factor(std::string_view label) {
  return windows_ ? windows_->scale_factor(label) : std::nullopt;
}

std::optional<host::PhysicalPosition> GtkHost::outer_position(std::string_view label) {
  return windows_ ? windows_->outer_position(label) : std::nullopt;
}

std::optional<host::PhysicalSize> GtkHost::inner_size(std::string_view label) {
  return windows_ ? windows_->inner_size(label) : std::nullopt;
}

std::optional<bool> GtkHost::maximized(std::string_view label) {
  return windows_ ? windows_->maximized(label) : std::nullopt;
}

std::vector<host::LogicalRect> GtkHost::monitor_work_areas() {
  std::vector<host::LogicalRect> areas;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return areas;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkRectangle area{};
    gdk_monitor_get_workarea(gdk_display_get_monitor(display, i), &area);
    areas.push_back({static_cast<double>(area.x), static_cast<double>(area.y),
                     static_cast<double>(area.width), static_cast<double>(area.height)});
  }
  return areas;
}

std::optional<double> GtkHost::zoom(std::string_view label) {
  return windows_ ? windows_->zoom(label) : std::nullopt;
}

bool GtkHost::set_zoom(std::string_view label, double factor) {
  return windows_ && windows_->set_zoom(label, factor);
}

void GtkHost::set_app_icon(std::span<const std::uint8_t> png) {
  const auto icon = window_icon_from_png(png);
  if (icon.empty()) return;  // not an image: the icon stays as it was
  const auto windows = windows_ ? windows_->windows() : std::vector<GtkWindow*>{};
  apply_window_icon(icon, windows);
}

bool GtkHost::run_on_main(host::Task task) { return dispatcher_.run_on_main(std::move(task)); }

bool GtkHost::is_main_thread() { return dispatcher_.is_main_thread(); }

void GtkHost::listen(std::string_view event, host::EventListener listener) {
  listeners_[std::string(event)].push_back(std::move(listener));
}

std::optional<std::vector<std::string>> GtkHost::current_deep_link_urls() {
  if (!deep_link_scheme_) return std::nullopt;
  return startup_urls_;
}

}  // namespace corvan::gtk
