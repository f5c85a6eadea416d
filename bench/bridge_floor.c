/* The engine's floors for a page-to-native round trip, one of each kind the
 * page bridge uses, in one window with one web view:
 *  - a POST to a private URI scheme (registered secure and CORS-enabled, as
 *    the shell's IPC origin is) with a small JSON body and the same kind of
 *    headers, which the handler reads and answers at once with a small JSON
 *    body, a content type, an outcome header and the CORS headers;
 *  - a text posted through a script message handler, which native code
 *    answers at once by evaluating a script in the page that names the call
 *    (its id, the text's leading number), as the shell's answers name their
 *    callback: answers may come in any order.
 * The pages (served by the bridge benchmark's fixture) time each loop; the
 * bridge benchmark compares quillo's page bridge with them. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <stdlib.h>

#define FLOOR_SCHEME "floor"
#define ANSWER "null"

static void finish(WebKitURISchemeRequest* request, const char* body, gsize size, int post) {
    GInputStream* stream = g_memory_input_stream_new_from_data(body, (gssize)size, NULL);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, (gint64)size);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    webkit_uri_scheme_response_set_status(response, 200, NULL);
    if (post) {
        soup_message_headers_append(headers, "Content-Type", "application/json");
        soup_message_headers_append(headers, "Shell-Response", "ok");
        webkit_uri_scheme_response_set_content_type(response, "application/json");
    } else {
        soup_message_headers_append(headers, "Access-Control-Allow-Headers", "*");
    }
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
    soup_message_headers_append(headers, "Access-Control-Expose-Headers", "Shell-Response");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    (void)data;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    if (g_strcmp0(method, "POST") != 0) {
        finish(request, "", 0, 0);
        return;
    }
    /* The body, read to its end as any handler must. */
    GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
    if (body) {
        char chunk[4096];
        while (g_input_stream_read(body, chunk, sizeof chunk, NULL, NULL) > 0) {
        }
        g_object_unref(body);
    }
    finish(request, ANSWER, sizeof ANSWER - 1, 1);
}

static void on_message(WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer data) {
    (void)manager;
    char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
    char* script = g_strdup_printf("window.floorAnswer(%lu, " ANSWER ")", strtoul(text, NULL, 10));
    g_free(text);
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(data), script, -1, NULL, NULL, NULL, NULL, NULL);
    g_free(script);
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc < 2) return 2;
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, FLOOR_SCHEME, on_scheme_request, NULL, NULL);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, FLOOR_SCHEME);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, FLOOR_SCHEME);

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
