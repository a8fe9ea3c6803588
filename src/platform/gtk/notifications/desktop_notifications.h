#pragma once
// The program's notifications on the desktop, as the application's own: sent to the
// desktop's notification service (org.freedesktop.Notifications, through GDBus on the
// application's own bus connection) with the application's name
// (g_get_application_name) and its desktop entry (the application id, hint
// "desktop-entry"), so that the desktop shows the program's icon and applies the
// user's settings for it. A click on one (its default action) runs the callback it
// was shown with.
//
// Not GLib's GNotification: measured with GLib 2.74, a notification withdrawn before
// the service has answered its Notify call stays on the desktop (GLib learns the
// service's id only from that answer and drops the withdrawal), and a page that shows
// and closes a notification at once is common. Here a withdrawal that comes early
// closes the notification as soon as its id is known.
//
// Text: every text goes out as valid UTF-8 (invalid bytes become U+FFFD), because a
// D-Bus string must be. The body is plain text to the page and to the program, but a
// server that has the capability "body-markup" (GNOME Shell has) reads it as markup:
// a page's "<b>" would turn bold, a file named "P&L.csv" would be invalid markup. So
// the server's capabilities are asked once (GetCapabilities, again only when another
// server takes the name), notifications wait for the answer, and where the server
// reads markup, "&", "<" and ">" in the body go as entities. The summary is plain text
// to every server (as the freedesktop.org Desktop Notifications standard has it) and
// goes as it is.
//
// A notification that the desktop closes (dismissed, expired, clicked away), or that
// the service failed to show, is forgotten, and its owner is told (`Closed`). So is
// every notification shown when the service leaves the bus (an update, a crash, a new
// session): the next one numbers its notifications from 1 again, and an old id would
// name another program's notification.
//
// Without a connection to the session bus (a copy that runs on without it) nothing
// is sent. Without a service, or when it fails or does not answer, the call fails on
// its own, later; nothing waits for it and nothing is shown.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gio/gio.h>

#include "platform/gtk/glib/gobject_ptr.h"

namespace corvan::gtk {

class DesktopNotifications {
 public:
  using Clicked = std::function<void()>;
  using Closed = std::function<void()>;

  // application: registered, and outliving this.
  explicit DesktopNotifications(GApplication* application);
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;
  // Withdraws the notifications still shown: their clicks could reach nobody.
  ~DesktopNotifications();

  // Shows the notification `id`, in place of one of the same id. on_click runs on the
  // main thread when the user clicks it, on_closed when the desktop has closed it or
  // could not show it (not when it is withdrawn or shown again). category: the freedesktop notification
  // category ("transfer.complete"), or empty.
  void show(const std::string& id, const std::string& title, const std::string& body,
            Clicked on_click, std::string_view category = {}, Closed on_closed = {});
  // Takes the notification `id` off the desktop; its click no longer runs.
  void withdraw(const std::string& id);

 private:
  struct Content {
    std::string title;
    std::string body;
    std::string category;
    std::uint32_t replaces = 0;  // the service's id of the one it takes the place of
  };
  struct Shown {
    std::uint64_t call = 0;        // the Notify call that shows it now
    std::uint32_t service_id = 0;  // the service's id; 0 until it has answered
    bool withdrawn = false;        // withdrawn before the service answered
    Clicked on_click;
    Closed on_closed;
    std::optional<Content> unsent;  // waits for the server's capabilities
  };
  struct NotifyCall;
  struct CapabilitiesCall;
  using ShownMap = std::map<std::string, Shown, std::less<>>;

  static void on_notified(GObject* connection, GAsyncResult* result, gpointer call);
  static void on_capabilities(GObject* connection, GAsyncResult* result, gpointer call);
  static void on_signal(GDBusConnection* connection, const char* sender, const char* path,
                        const char* interface, const char* signal, GVariant* parameters,
                        gpointer self);
  static void on_server_appeared(GDBusConnection* connection, const char* name, const char* owner,
                                 gpointer self);
  static void on_server_vanished(GDBusConnection* connection, const char* name, gpointer self);
  void ask_capabilities();
  void send(const std::string& id, Shown& shown, bool body_markup);
  void notified(const std::string& id, std::uint64_t call, std::uint32_t service_id);
  void forget_server_ids();
  ShownMap::iterator find_by_service_id(std::uint32_t service_id);

  GApplication* application_;
  GObjectPtr<GDBusConnection> connection_;  // the application's; null without a bus
  guint subscription_ = 0;
  guint server_watch_ = 0;
  // Answers still on their way when this goes find it gone.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
  std::uint64_t last_call_ = 0;
  ShownMap shown_;  // by the caller's id

  // What the server that owns the name now said of body markup; nothing until it has.
  std::optional<bool> body_markup_;
  bool asking_ = false;
  bool server_seen_ = false;
  std::uint64_t servers_gone_ = 0;  // an answer of a server that has gone since is stale
  std::vector<std::pair<std::string, std::uint64_t>> waiting_;  // (id, call), in order shown
};

}  // namespace corvan::gtk
