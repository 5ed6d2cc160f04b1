#pragma once
// Header-only: the including test links GTK 3.

#include <gtk/gtk.h>

#include <functional>

namespace morvex::test {

// Plays the user of a native file dialog: polls for the open dialog and acts on it once it is shown.
class DialogUser {
public:
    explicit DialogUser(std::function<bool(GtkFileChooserDialog*)> act) : act_(std::move(act)) {
        source_ = g_timeout_add(20, &DialogUser::poll, this);
    }
    ~DialogUser() {
        if (source_ != 0) {
            g_source_remove(source_);
        }
    }

private:
    static gboolean poll(gpointer self_pointer) {
        auto* self = static_cast<DialogUser*>(self_pointer);
        GList* windows = gtk_window_list_toplevels();
        bool done = false;
        for (GList* node = windows; node != nullptr && !done; node = node->next) {
            if (GTK_IS_FILE_CHOOSER_DIALOG(node->data) && gtk_widget_get_visible(GTK_WIDGET(node->data))) {
                done = self->act_(GTK_FILE_CHOOSER_DIALOG(node->data));
            }
        }
        g_list_free(windows);
        if (done) {
            self->source_ = 0;
            return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
    }
    std::function<bool(GtkFileChooserDialog*)> act_;
    guint source_ = 0;
};

} // namespace morvex::test
