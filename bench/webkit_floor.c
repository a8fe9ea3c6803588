/* The bare WebKitGTK floor: one 1440x900 window with one web view on the given
 * address, the web process sandbox on as in the program. With --reply it also
 * registers a script-message handler "floor" that answers every message at once
 * with "null", the least a page bridge can do; a message "open:URL" first opens URL
 * in a new 520x380 window, centred, whose view is related to the main view (shares
 * its web process), built and shown the way the engine's examples do it: view in
 * the window, load, show. With --software the views paint in software (no
 * accelerated compositing), as the program's views do on a machine without a GPU.
 * Without it they keep the engine's default and composite with GL: run where /dev/dri
 * holds a render node (tests/e2e/render_node.py), this is the program's GPU path.
 * Levers, for measuring what they change: --separate makes each pop-out's view an
 * independent one (a web process of its own) instead of a related one; --feature
 * ID=0|1 sets one of the engine's features (webkit_settings_get_all_features) on
 * every view, and may be given more than once. */
#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

static gboolean software = FALSE;
static gboolean separate = FALSE;
static GPtrArray *features = NULL; /* "ID=0" or "ID=1" */

static void set_features(WebKitSettings *settings) {
  WebKitFeatureList *all = webkit_settings_get_all_features();
  for (guint i = 0; i < features->len; ++i) {
    const char *wanted = g_ptr_array_index(features, i);
    const char *equals = strchr(wanted, '=');
    gboolean found = FALSE;
    for (gsize j = 0; equals != NULL && j < webkit_feature_list_get_length(all); ++j) {
      WebKitFeature *feature = webkit_feature_list_get(all, j);
      const char *id = webkit_feature_get_identifier(feature);
      if (strlen(id) == (size_t)(equals - wanted) && strncmp(id, wanted, strlen(id)) == 0) {
        webkit_settings_set_feature_enabled(settings, feature, strcmp(equals + 1, "1") == 0);
        found = TRUE;
      }
    }
    if (!found) g_printerr("no feature %s\n", wanted);
  }
  webkit_feature_list_unref(all);
}

/* Each view with settings of its own, as the program makes them. */
static GtkWidget *new_view(WebKitWebView *related, WebKitUserContentManager *manager) {
  WebKitSettings *settings = webkit_settings_new();
  if (software) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  set_features(settings);
  GtkWidget *view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", separate ? NULL : related,
                                            "settings", settings, "user-content-manager", manager, NULL));
  g_object_unref(settings);
  return view;
}

static void open_related_window(WebKitWebView *related, const char *url) {
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 520, 380);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_window_set_title(GTK_WINDOW(window), "WebKit floor pop-out");
  WebKitUserContentManager *manager = webkit_user_content_manager_new();
  GtkWidget *view = new_view(related, manager);
  g_object_unref(manager);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
  gtk_widget_show_all(window);
}

static gboolean on_message(WebKitUserContentManager *manager, JSCValue *value,
                           WebKitScriptMessageReply *reply, gpointer main_view) {
  (void)manager;
  if (jsc_value_is_string(value)) {
    char *text = jsc_value_to_string(value);
    if (g_str_has_prefix(text, "open:")) open_related_window(WEBKIT_WEB_VIEW(main_view), text + 5);
    g_free(text);
  }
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
    g_printerr("usage: %s URL [--reply] [--software] [--separate] [--feature ID=0|1]...\n", argv[0]);
    return 2;
  }
  gboolean with_reply = FALSE;
  features = g_ptr_array_new();
  for (int i = 2; i < argc; ++i) {
    with_reply = with_reply || strcmp(argv[i], "--reply") == 0;
    software = software || strcmp(argv[i], "--software") == 0;
    separate = separate || strcmp(argv[i], "--separate") == 0;
    if (strcmp(argv[i], "--feature") == 0 && i + 1 < argc) g_ptr_array_add(features, argv[++i]);
  }
  webkit_web_context_set_sandbox_enabled(webkit_web_context_get_default(), TRUE);
  WebKitUserContentManager *manager = webkit_user_content_manager_new();
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  gtk_window_set_title(GTK_WINDOW(window), "WebKit floor");
  GtkWidget *view = new_view(NULL, manager);
  if (with_reply) {
    g_signal_connect(manager, "script-message-with-reply-received::floor", G_CALLBACK(on_message), view);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "floor", NULL);
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
