/* The least a WebKitGTK program does to show a page: one window, one web view,
 * the default context. The startup benchmark compares quillo with it; while
 * QUILLO_STARTUP_TRACE names a file it writes the same start-up steps as the
 * shell does (platform/trace.h), in the same format. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <webkit2/webkit2.h>

static FILE* trace_file;
static const char* page;

static void trace_step(const char* step, const char* page_uri) {
    if (!trace_file) return;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long cpu_us = (long long)clock() * 1000000LL / CLOCKS_PER_SEC;
    fprintf(trace_file, "%lld %lld %s%s%s\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec, cpu_us,
            page_uri ? "page " : "", page_uri ? page_uri : "", step);
    fflush(trace_file);
}

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    static const char* names[] = {": load started", ": load redirected", ": load committed", ": load finished"};
    (void)data;
    trace_step(names[event], webkit_web_view_get_uri(view));
}

int main(int argc, char** argv) {
    const char* trace = getenv("QUILLO_STARTUP_TRACE");
    if (trace && *trace) trace_file = fopen(trace, "a");
    trace_step("run", NULL);
    gtk_init(&argc, &argv);
    trace_step("event loop initialised", NULL);
    if (argc < 2) return 2;
    page = argv[1];
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Baseline");
    gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    if (trace_file) g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
    trace_step(": load requested", page);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), page);
    gtk_widget_show_all(window);
    trace_step(": window built", page);
    gtk_main();
    return 0;
}
