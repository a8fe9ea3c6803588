/* The bare WebKitGTK floor: one 1440x900 window with one web view on the given
 * address, the web process sandbox on as in the program. With --reply it also
 * registers a script-message handler "floor" that answers every message at once
 * with the message's own text, the least a page bridge can do. With --software the
 * view paints in software (no accelerated compositing), as the program's views do
 * on a machine without a GPU. */
#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

static gboolean on_message(WebKitUserContentManager *manager, JSCValue *value,
                           WebKitScriptMessageReply *reply, gpointer data) {
  (void)manager;
  (void)value;
  (void)data;
  JSCValue *answer = jsc_value_new_string(jsc_value_get_context(value), "null");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

static void on_destroy(GtkWidget *widget, gpointer data) {
  (void)widget;
  (void)data;
  gtk_main_quit();
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  if (argc < 2) {
    g_printerr("usage: %s URL [--reply] [--software]\n", argv[0]);
    return 2;
  }
  gboolean with_reply = FALSE;
  gboolean software = FALSE;
  for (int i = 2; i < argc; ++i) {
    with_reply = with_reply || strcmp(argv[i], "--reply") == 0;
    software = software || strcmp(argv[i], "--software") == 0;
  }
  webkit_web_context_set_sandbox_enabled(webkit_web_context_get_default(), TRUE);
  WebKitUserContentManager *manager = webkit_user_content_manager_new();
  if (with_reply) {
    g_signal_connect(manager, "script-message-with-reply-received::floor", G_CALLBACK(on_message), NULL);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "floor", NULL);
  }
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  gtk_window_set_title(GTK_WINDOW(window), "WebKit floor");
  GtkWidget *view = webkit_web_view_new_with_user_content_manager(manager);
  if (software) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
