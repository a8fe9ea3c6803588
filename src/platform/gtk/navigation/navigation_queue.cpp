/*
 * Turns one web view's signals into events for a navigation sequence, which starts the requested
 * loads through a callback. A new request first reaches the retry, then the sequence; load changes
 * and failures follow as LoadEvents, and a lost web process is reported on its own. The signal
 * handlers get this object as their data, so it must stay at one address while they are connected.
 */
#include "platform/gtk/navigation/navigation_queue.h"

#include <utility>

namespace corvan::gtk {

namespace {

// The result points into the view's own string, so use it before the view's address changes; a
// view without an address gives an empty one.
std::string_view address_of(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri != nullptr ? uri : "";
}

}  // namespace

// The load callback holds the bare view pointer and takes no reference, so the view has to be
// alive whenever the sequence calls it.
NavigationQueue::NavigationQueue(WebKitWebView* view)
    : sequence_([view](const std::string& url) { webkit_web_view_load_uri(view, url.c_str()); },
                deadline_),
      retry_(view, [this] { return sequence_.busy(); }),
      load_changed_(view, g_signal_connect(view, "load-changed",
                                           G_CALLBACK(&NavigationQueue::on_load_changed), this)),
      load_failed_(view, g_signal_connect(view, "load-failed",
                                          G_CALLBACK(&NavigationQueue::on_load_failed), this)),
      process_terminated_(view, g_signal_connect(view, "web-process-terminated",
                                                 G_CALLBACK(&NavigationQueue::on_process_terminated),
                                                 this)) {}

void NavigationQueue::load(std::string url) {
  retry_.navigation_requested();
  sequence_.load(std::move(url));
}

void NavigationQueue::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto& sequence = static_cast<NavigationQueue*>(self)->sequence_;
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      sequence.on(LoadEvent::started, address_of(view));
      break;
    case WEBKIT_LOAD_REDIRECTED:
      sequence.on(LoadEvent::redirected, address_of(view));
      break;
    case WEBKIT_LOAD_COMMITTED:
      sequence.on(LoadEvent::committed, address_of(view));
      break;
    case WEBKIT_LOAD_FINISHED:
      break;
  }
}

gboolean NavigationQueue::on_load_failed(WebKitWebView*, WebKitLoadEvent event, gchar* uri,
                                         GError*, gpointer self) {
  // Here event is the stage the load had reached: a failure at WEBKIT_LOAD_STARTED or
  // WEBKIT_LOAD_REDIRECTED counts as before the commit.
  static_cast<NavigationQueue*>(self)->sequence_.on(event == WEBKIT_LOAD_COMMITTED
                                                        ? LoadEvent::failed_after_commit
                                                        : LoadEvent::failed_before_commit,
                                                    uri != nullptr ? uri : "");
  return FALSE;  // the view shows its own error page as usual
}

void NavigationQueue::on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                            gpointer self) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // the program's own doing
  // Connected after the view's crash reload: a navigation asked for again replaces it.
  static_cast<NavigationQueue*>(self)->sequence_.on_process_lost();
}

}  // namespace corvan::gtk
