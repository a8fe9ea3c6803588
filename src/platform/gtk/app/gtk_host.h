#pragma once
// The Linux host of the program: GTK 3 windows with WebKitGTK web views, behind the
// host interface the core talks to. Each concern lives in its own file; this class
// only puts them together in the order the program's start-up needs.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "platform/gtk/app/application.h"
#include "platform/gtk/appearance/desktop_style.h"
#include "platform/gtk/notifications/desktop_notifications.h"
#include "platform/gtk/glib/gobject_ptr.h"
#include "platform/gtk/glib/main_dispatch.h"
#include "platform/gtk/bridge/page_bridge.h"
#include "platform/gtk/app/single_instance.h"
#include "platform/gtk/app/startup_marker.h"
#include "platform/gtk/windows/windows.h"

namespace corvan::gtk {

class GtkHost final : public host::Host {
 public:
  // Made on the main thread with the process's arguments, which must outlive it.
  // running_copy: what the launcher's probe of the session bus found.
  GtkHost(int argc, char** argv, RunningCopy running_copy);
  GtkHost(const GtkHost&) = delete;
  GtkHost& operator=(const GtkHost&) = delete;
  ~GtkHost() override;

  void register_single_instance(host::SecondLaunchHandler on_second_launch) override;
  void register_deep_link_receiver(std::string_view scheme) override;
  void register_command_handler(host::CommandHandler handler) override;
  void register_window_event_handler(host::WindowEventHandler handler) override;
  void register_setup(host::SetupStep step) override;
  void register_main_window_options(host::MainWindowOptions options) override;

  host::BuildResult build(const AppConfig& config) override;
  int run() override;

  bool has_window(std::string_view label) override;
  std::optional<std::string> create_window(const host::WindowOptions& options) override;
  bool navigate(std::string_view label, std::string_view url) override;
  bool unminimize(std::string_view label) override;
  bool focus(std::string_view label) override;
  bool destroy(std::string_view label) override;
  std::optional<std::string> set_always_on_top(std::string_view label, bool on_top) override;
  std::optional<double> scale_factor(std::string_view label) override;
  std::optional<host::PhysicalPosition> outer_position(std::string_view label) override;
  std::optional<host::PhysicalSize> inner_size(std::string_view label) override;
  std::optional<bool> maximized(std::string_view label) override;
  std::vector<host::LogicalRect> monitor_work_areas() override;
  std::optional<double> zoom(std::string_view label) override;
  bool set_zoom(std::string_view label, double factor) override;

  void set_app_icon(std::span<const std::uint8_t> png) override;

  bool run_on_main(host::Task task) override;
  bool is_main_thread() override;

  void listen(std::string_view event, host::EventListener listener) override;
  std::optional<std::vector<std::string>> current_deep_link_urls() override;

 private:
  void on_ready();

  std::vector<char*> argv_;
  RunningCopy running_copy_;
  std::vector<std::string> arguments_;  // argv as text, argument 0 included
  MainDispatcher dispatcher_;
  const AppConfig* config_ = nullptr;

  host::SecondLaunchHandler on_second_launch_;
  std::optional<std::string> deep_link_scheme_;
  host::CommandHandler command_handler_;
  host::WindowEventHandler window_event_handler_;
  host::SetupStep setup_;
  host::MainWindowOptions main_window_options_;
  // Named events. On Linux the operating system opens URLs only by launching the
  // program, so URLs arrive as start-up URLs or hand-overs; no event is sent here.
  std::map<std::string, std::vector<host::EventListener>, std::less<>> listeners_;
  std::vector<std::string> startup_urls_;

  std::unique_ptr<Application> application_;
  std::shared_ptr<DesktopNotifications> notifications_;  // the pages' and the downloads'
  std::unique_ptr<DesktopStyle> desktop_style_;  // the desktop's dark or light style, followed
  std::unique_ptr<SecondLaunchDelivery> second_launches_;
  std::unique_ptr<StartupMarker> startup_marker_;  // while the primary starts
  std::unique_ptr<BridgeEnvironment> bridge_;
  GObjectPtr<WebKitWebContext> web_context_;
  std::unique_ptr<WindowRegistry> windows_;
};

}  // namespace corvan::gtk
