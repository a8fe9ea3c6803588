#include "platform/gtk/navigation_queue.h"

#include <utility>

namespace corvan::gtk {

NavigationQueue::NavigationQueue(WebKitWebView* view)
    : view_(view),
      load_changed_(view, g_signal_connect(view, "load-changed",
                                           G_CALLBACK(&NavigationQueue::on_load_changed), this)),
      load_failed_(view, g_signal_connect(view, "load-failed",
                                          G_CALLBACK(&NavigationQueue::on_load_failed), this)) {}

void NavigationQueue::load(std::string url) {
  if (waiting_) {
    queued_.push_back(std::move(url));
    return;
  }
  waiting_ = true;
  webkit_web_view_load_uri(view_, url.c_str());
}

void NavigationQueue::advance() {
  if (!waiting_) return;
  if (queued_.empty()) {
    waiting_ = false;
    return;
  }
  const std::string next = std::move(queued_.front());
  queued_.pop_front();
  webkit_web_view_load_uri(view_, next.c_str());
}

void NavigationQueue::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<NavigationQueue*>(self)->advance();
}

gboolean NavigationQueue::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*,
                                         gpointer self) {
  static_cast<NavigationQueue*>(self)->advance();
  return FALSE;  // the view shows its own error page as usual
}

}  // namespace corvan::gtk
