#include "platform/gtk/first_commit.h"

#include <utility>

namespace corvan::gtk {

FirstCommitGate::FirstCommitGate(Deadline& deadline, std::chrono::milliseconds wait, Open open)
    : deadline_(deadline), open_(std::move(open)) {
  deadline_.arm(wait, [this] { pass(); });
}

void FirstCommitGate::on(LoadEvent event) {
  switch (event) {
    case LoadEvent::started:
    case LoadEvent::redirected:
      return;
    case LoadEvent::committed:
    case LoadEvent::failed_before_commit:
    case LoadEvent::failed_after_commit:
      pass();
      return;
  }
}

void FirstCommitGate::pass() {
  if (!open_) return;
  deadline_.disarm();
  const Open open = std::exchange(open_, nullptr);
  open();
}

ViewAfterFirstCommit::ViewAfterFirstCommit(GtkWindow* window, WebKitWebView* view)
    : window_(window),
      stand_in_(gtk_drawing_area_new()),
      held_(retain(view)),
      gate_(deadline_, kFirstCommitWait, [this] { add_view(); }),
      load_changed_(view,
                    g_signal_connect(view, "load-changed", G_CALLBACK(&on_load_changed), this)),
      load_failed_(view, g_signal_connect(view, "load-failed", G_CALLBACK(&on_load_failed), this)) {
  // The stand-in asks for what the view asks for, so that the window's size stays.
  int width = -1;
  int height = -1;
  gtk_widget_get_size_request(GTK_WIDGET(view), &width, &height);
  gtk_widget_set_size_request(stand_in_, width, height);
  gtk_container_add(GTK_CONTAINER(window_), stand_in_);
}

ViewAfterFirstCommit::~ViewAfterFirstCommit() {
  if (held_) gtk_widget_destroy(GTK_WIDGET(held_.get()));
}

void ViewAfterFirstCommit::add_view() {
  auto* view = GTK_WIDGET(held_.get());
  gtk_container_remove(GTK_CONTAINER(window_), stand_in_);  // the window held its only reference
  stand_in_ = nullptr;
  gtk_container_add(GTK_CONTAINER(window_), view);
  gtk_widget_show(view);
  // A window shown without a focusable child focuses nothing; the view takes the
  // keys as it does when it is there when the window is shown.
  if (gtk_window_get_focus(window_) == nullptr) gtk_widget_grab_focus(view);
  held_.reset();  // the window holds it now
  load_changed_.reset();
  load_failed_.reset();
}

void ViewAfterFirstCommit::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event == WEBKIT_LOAD_COMMITTED) {
    static_cast<ViewAfterFirstCommit*>(self)->gate_.on(LoadEvent::committed);
  }
}

gboolean ViewAfterFirstCommit::on_load_failed(WebKitWebView*, WebKitLoadEvent event, gchar*,
                                              GError*, gpointer self) {
  static_cast<ViewAfterFirstCommit*>(self)->gate_.on(event == WEBKIT_LOAD_COMMITTED
                                                          ? LoadEvent::failed_after_commit
                                                          : LoadEvent::failed_before_commit);
  return FALSE;  // the view shows its own error page as usual
}

}  // namespace corvan::gtk
