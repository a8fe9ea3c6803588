#include "platform/gtk/view/first_frame.h"

#include <utility>

namespace corvan::gtk {

namespace {

// Answers at the second animation frame: by then the web process has painted the first
// and sent it to the UI process (measured: no draw after the answer waits). Run in the
// page's own world, as a world of our own would give every pop-out's page a second global
// object; a page that replaced requestAnimationFrame is drawn once the wait runs out.
constexpr char kFramePainted[] =
    "return new Promise((painted) => requestAnimationFrame(() => requestAnimationFrame(() => "
    "painted(true))));";

}  // namespace

FirstFrameGate::FirstFrameGate(Deadline& deadline, std::chrono::milliseconds wait,
                               Actions actions)
    : deadline_(deadline), wait_(wait), actions_(std::move(actions)) {}

void FirstFrameGate::on_commit() {
  if (is_open()) return;
  deadline_.disarm();  // the new page may not paint before it has loaded
  actions_.ask_for_frame();
}

void FirstFrameGate::on_load_finished() {
  if (is_open()) return;
  deadline_.arm(wait_, [this] { pass(); });
}

void FirstFrameGate::pass() {
  if (is_open()) return;
  deadline_.disarm();
  const auto open = std::exchange(actions_.open, nullptr);
  open();
}

DrawingAfterFirstFrame::DrawingAfterFirstFrame(WebKitWebView* view)
    : view_(view),
      gate_(deadline_, kFirstFrameWait, {[this] { ask_for_frame(); }, [this] { open(); }}),
      draw_(view, g_signal_connect(view, "draw", G_CALLBACK(&skip_draw), this)),
      load_changed_(view,
                    g_signal_connect(view, "load-changed", G_CALLBACK(&on_load_changed), this)) {}

DrawingAfterFirstFrame::~DrawingAfterFirstFrame() {
  if (question_) g_cancellable_cancel(question_.get());
}

void DrawingAfterFirstFrame::ask_for_frame() {
  if (question_) g_cancellable_cancel(question_.get());
  question_ = adopt(g_cancellable_new());
  webkit_web_view_call_async_javascript_function(view_, kFramePainted, -1, nullptr, nullptr,
                                                 nullptr, question_.get(), &on_frame_answer, this);
}

void DrawingAfterFirstFrame::open() {
  if (question_) g_cancellable_cancel(question_.get());
  question_.reset();
  draw_.reset();
  load_changed_.reset();
  gtk_widget_queue_draw(GTK_WIDGET(view_));
}

gboolean DrawingAfterFirstFrame::skip_draw(GtkWidget*, cairo_t*, gpointer) {
  return TRUE;  // before the view's own handler: the window's background shows
}

void DrawingAfterFirstFrame::on_frame_answer(GObject* view, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value != nullptr) g_object_unref(value);
  if (error != nullptr) {
    // Cancelled: `self` may be gone. Otherwise the page went before it painted (the next
    // commit asks again) or its script failed (the wait after its load decides).
    g_error_free(error);
    return;
  }
  static_cast<DrawingAfterFirstFrame*>(self)->gate_.on_frame_painted();
}

void DrawingAfterFirstFrame::on_load_changed(WebKitWebView*, WebKitLoadEvent event,
                                             gpointer self) {
  auto& gate = static_cast<DrawingAfterFirstFrame*>(self)->gate_;
  if (event == WEBKIT_LOAD_COMMITTED) gate.on_commit();
  if (event == WEBKIT_LOAD_FINISHED) gate.on_load_finished();
}

}  // namespace corvan::gtk
