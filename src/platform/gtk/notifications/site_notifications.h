#pragma once
// Notifications of the site's pages on the desktop. The site origin has the
// permission granted ahead, in each web process before its first page: there
// Notification.permission is "granted" from the first load and requestPermission()
// resolves "granted" without asking the user (a small script answers it with the
// current state, where the engine alone would want a user gesture). Any other origin
// (another site in a window, a frame of another origin) is denied, at once.
//
// A page's notification goes to the desktop as the program's own
// (desktop_notifications.h). A click on it brings back the window whose page showed
// it (un-minimised and in front) and fires the page's click event. A notification
// that the page closes, or that the engine closes when the page goes (navigation,
// closed window), is withdrawn, so that a click never reaches a page that is gone.
// One that the desktop closes (dismissed, expired, clicked away) or could not show is
// closed for the page too: the page gets its close event, and the program lets go of
// it, so that a day of price alerts holds none of them.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "platform/gtk/notifications/desktop_notifications.h"
#include "platform/gtk/bridge/page_bridge.h"

namespace corvan::gtk {

// Grants the site origin the permission in every web process of the context; call
// before its first web view exists.
void grant_notifications_to_site(WebKitWebContext* context, std::string_view site_origin);

class SiteNotifications {
 public:
  // Un-minimises and focuses the window of that label, if there still is one.
  using BringForward = std::function<void(const std::string& label)>;

  // desktop: shared with the program's other notifications.
  SiteNotifications(std::shared_ptr<DesktopNotifications> desktop, BringForward bring_forward);
  SiteNotifications(const SiteNotifications&) = delete;
  SiteNotifications& operator=(const SiteNotifications&) = delete;
  // Withdraws the notifications still shown: their clicks could reach nobody.
  ~SiteNotifications();

  // Shows the view's notifications as those of the window `label` and answers its
  // notification permission requests. This must outlive the view.
  void attach(WebKitWebView* view, const std::string& label);

 private:
  struct Shown;

  static gboolean on_show(WebKitWebView* view, WebKitNotification* notification, gpointer attached);
  static void on_closed(WebKitNotification* notification, gpointer self);
  void show(WebKitNotification* notification, const std::string& label);
  void clicked(const std::string& id);
  void closed_on_desktop(const std::string& id);

  std::shared_ptr<DesktopNotifications> desktop_;
  BringForward bring_forward_;
  std::unique_ptr<WebKitUserScript, UserScriptUnref> script_;
  std::map<std::string, std::unique_ptr<Shown>, std::less<>> shown_;  // by desktop id
};

}  // namespace corvan::gtk
