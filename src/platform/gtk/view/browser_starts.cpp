#include "platform/gtk/view/browser_starts.h"

#include <memory>

#include "host_rules/browser_starts.h"
#include "platform/gtk/view/system_browser.h"

namespace corvan::gtk {
namespace {

constexpr const char* kBudgetKey = "corvan-browser-starts";

host_rules::BrowserStarts* budget_of(WebKitWebView* view) {
  return static_cast<host_rules::BrowserStarts*>(g_object_get_data(G_OBJECT(view), kBudgetKey));
}

gboolean on_press(GtkWidget* widget, GdkEvent* event, gpointer) {
  // A double click also sends a press of its own kind: one act.
  if (event->type != GDK_BUTTON_PRESS && event->type != GDK_KEY_PRESS) return FALSE;
  if (auto* budget = budget_of(WEBKIT_WEB_VIEW(widget))) budget->user_acted();
  return FALSE;  // the page gets the press as before
}

}  // namespace

void attach_browser_starts(WebKitWebView* view) {
  g_object_set_data_full(G_OBJECT(view), kBudgetKey, std::make_unique<host_rules::BrowserStarts>().release(),
                         [](gpointer data) {
                           const std::unique_ptr<host_rules::BrowserStarts> owned(
                               static_cast<host_rules::BrowserStarts*>(data));
                         });
  // Connected before the view's own handlers run (the signals run theirs last), so a
  // press counts before the page hears of it.
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_press), nullptr);
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_press), nullptr);
}

void start_browser_for(WebKitWebView* view, std::string_view address) {
  auto* budget = budget_of(view);
  if (budget == nullptr || !budget->may_start(host_rules::BrowserStarts::Clock::now())) return;
  open_in_browser(gtk_widget_get_display(GTK_WIDGET(view)), address);
}

}  // namespace corvan::gtk
