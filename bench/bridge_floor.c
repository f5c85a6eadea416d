/* The engine's floor for a page-to-native round trip: one window, one web
 * view whose page posts a message through a script message handler, which
 * native code answers at once by evaluating a script in the page. The bridge
 * benchmark compares quillo's page bridge with it. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static void on_message(WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer data) {
    (void)manager;
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    char* id = jsc_value_to_string(value);
    char* script = g_strdup_printf("window.floorAnswer(%s)", id);
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(data), script, -1, NULL, NULL, NULL, NULL, NULL);
    g_free(script);
    g_free(id);
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc < 2) return 2;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Floor");
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
    g_signal_connect(content, "script-message-received::floor", G_CALLBACK(on_message), view);
    webkit_user_content_manager_register_script_message_handler(content, "floor");
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
