// Task dialogs on GTK: a modal message dialog without an owner, its content
// as a label whose links run the dialog's link handler and leave the dialog
// open.
#include <gtk/gtk.h>

#include "platform/native.h"
#include "platform/web_view.h"

namespace platform::native {
namespace {

using LinkHandler = std::function<void(const std::string& href)>;

std::string escaped(const std::string& text) {
    gchar* markup = g_markup_escape_text(text.c_str(), gssize(text.size()));
    std::string out(markup);
    g_free(markup);
    return out;
}

std::string label_markup(const std::string& content) {
    std::string markup;
    for (const auto& run : task_dialog_runs(content)) {
        if (run.href) markup += "<a href=\"" + escaped(*run.href) + "\">" + escaped(run.text) + "</a>";
        else markup += escaped(run.text);
    }
    // The content's last line break ends the text.
    if (!markup.empty() && markup.back() == '\n') markup.pop_back();
    return markup;
}

gboolean on_activate_link(GtkLabel*, gchar* uri, gpointer data) {
    (*static_cast<LinkHandler*>(data))(uri ? uri : "");
    return TRUE;  // handled: the label opens nothing itself
}

gboolean on_key(GtkWidget*, GdkEventKey* key, gpointer) {
    return key->keyval == GDK_KEY_Escape;  // swallowed: cancellation is not allowed
}

}  // namespace

Status task_dialog_show(const TaskDialog& dialog, const std::function<void(const std::string& href)>& on_link) {
    GtkMessageType type = dialog.icon == TaskDialog::Icon::Error ? GTK_MESSAGE_ERROR : GTK_MESSAGE_OTHER;
    GtkWidget* widget = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, nullptr);
    gtk_window_set_title(GTK_WINDOW(widget), dialog.title.c_str());
    gtk_message_dialog_set_markup(GTK_MESSAGE_DIALOG(widget), label_markup(dialog.content).c_str());
    LinkHandler handler = dialog.hyperlinks ? on_link : LinkHandler([](const std::string&) {});
    if (GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(widget))) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(area));
        for (GList* child = children; child; child = child->next)
            if (GTK_IS_LABEL(child->data))
                g_signal_connect(child->data, "activate-link", G_CALLBACK(on_activate_link), &handler);
        g_list_free(children);
    }
    if (!dialog.allow_cancellation) {
        gtk_window_set_deletable(GTK_WINDOW(widget), FALSE);
        g_signal_connect(widget, "key-press-event", G_CALLBACK(on_key), nullptr);
    }
    gtk_window_set_position(GTK_WINDOW(widget), GTK_WIN_POS_CENTER);
    // Runs a loop of its own until OK, Esc or the close box.
    gtk_dialog_run(GTK_DIALOG(widget));
    gtk_widget_destroy(widget);
    return ok();
}

}  // namespace platform::native
