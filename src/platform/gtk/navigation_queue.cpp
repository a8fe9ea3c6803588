/*
 * Sends a web view one address at a time. With nothing pending, `load()` goes straight to the
 * view; otherwise the address waits in `queued_`. The signal handlers turn WebKit's events into
 * `LoadEvent` values for `on()`, which starts the oldest waiting address once the tracker calls
 * the current one settled. Loading A, B and C in a row sends A at once, and B only when A has
 * settled.
 */
#include "platform/gtk/navigation_queue.h"

#include <utility>

namespace corvan::gtk {

namespace {

std::string_view address_of(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  // A view without an address gives null, from which a `string_view` must not be built.
  return uri != nullptr ? uri : "";
}

}  // namespace

NavigationQueue::NavigationQueue(WebKitWebView* view)
    : view_(view),
      load_changed_(view, g_signal_connect(view, "load-changed",
                                           G_CALLBACK(&NavigationQueue::on_load_changed), this)),
      load_failed_(view, g_signal_connect(view, "load-failed",
                                          G_CALLBACK(&NavigationQueue::on_load_failed), this)) {}

void NavigationQueue::load(std::string url) {
  if (tracker_.waiting()) {
    queued_.push_back(std::move(url));
    return;
  }
  start(url);
}

void NavigationQueue::start(const std::string& url) {
  tracker_.requested();
  webkit_web_view_load_uri(view_, url.c_str());
}

void NavigationQueue::on(LoadEvent event, std::string_view uri) {
  // `settled_by()` stands first so that the tracker sees every event, even with an empty queue.
  if (!tracker_.settled_by(event, uri) || queued_.empty()) return;
  const std::string next = std::move(queued_.front());
  // Removed before the start, so that an event reported during it cannot take the same address
  // again.
  queued_.pop_front();
  start(next);
}

void NavigationQueue::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto& queue = *static_cast<NavigationQueue*>(self);
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      queue.on(LoadEvent::started, address_of(view));
      break;
    case WEBKIT_LOAD_REDIRECTED:
      queue.on(LoadEvent::redirected, address_of(view));
      break;
    case WEBKIT_LOAD_COMMITTED:
      queue.on(LoadEvent::committed, address_of(view));
      break;
    case WEBKIT_LOAD_FINISHED:
      break;
  }
}

gboolean NavigationQueue::on_load_failed(WebKitWebView*, WebKitLoadEvent event, gchar* uri,
                                         GError*, gpointer self) {
  // `event` is the stage the load had reached when it failed.
  static_cast<NavigationQueue*>(self)->on(event == WEBKIT_LOAD_COMMITTED
                                              ? LoadEvent::failed_after_commit
                                              : LoadEvent::failed_before_commit,
                                          uri != nullptr ? uri : "");
  return FALSE;  // the view shows its own error page as usual
}

}  // namespace corvan::gtk
