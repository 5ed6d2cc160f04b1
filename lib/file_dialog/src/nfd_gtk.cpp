/*
 * Implements the nfd dialog interface with GTK 3 file choosers. Each public dialog call first runs
 * NFD_Init, which initialises GTK once, then builds a chooser with make_dialog and adds the
 * filters and the default folder. run_dialog blocks in gtk_dialog_run, passes an accepted chooser
 * to a callback that copies the chosen paths out, then destroys the dialog and drains pending
 * events. Single paths come back as strdup copies released with free. Multiple selections come
 * back as a heap nfdpathset_t of std::string released with delete. Failures store a static message
 * that NFD_GetError returns.
 */
#include "file_dialog/nfd.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Holds its own copies of the paths, so GTK's list can be freed as soon as it has been read.
struct nfdpathset_t {
    std::vector<std::string> paths;
};

namespace {

// Written and read on the main thread only, like every dialog call.
const char* last_error = nullptr;
// Set only after GTK initialises, so a failed initialisation is tried again on the next call.
bool initialized = false;

// Keeps a pointer to a string literal; the message is not cleared by a later success.
nfdresult_t fail(const char* error) {
    last_error = error;
    return NFD_ERROR;
}

// Lets GTK finish closing the dialog before control returns to the caller's
// own event loop.
void drain_events() {
    while (gtk_events_pending()) {
        gtk_main_iteration();
    }
}

// A spec of "dds,png" adds "*.dds" and "*.png" to one filter. Empty pieces, from ",," or a
// trailing comma, are skipped, and a null spec gives a filter with no patterns. "All files" is
// added last, only when at least one filter was given.
void add_filters(GtkFileChooser* chooser, const nfdnfilteritem_t* filters, nfdfiltersize_t count) {
    for (nfdfiltersize_t i = 0; i < count; i++) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, filters[i].name);
        std::string spec = filters[i].spec != nullptr ? filters[i].spec : "";
        size_t start = 0;
        while (start <= spec.size()) {
            size_t comma = spec.find(',', start);
            std::string extension = spec.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            if (!extension.empty()) {
                gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
            }
            // The last piece has no comma after it, so the loop ends here rather than through its
            // condition.
            if (comma == std::string::npos) {
                break;
            }
            start = comma + 1;
        }
        gtk_file_chooser_add_filter(chooser, filter);
    }
    if (count > 0) {
        GtkFileFilter* all = gtk_file_filter_new();
        gtk_file_filter_set_name(all, "All files");
        gtk_file_filter_add_pattern(all, "*");
        gtk_file_chooser_add_filter(chooser, all);
    }
}

GtkWidget* make_dialog(const char* title, GtkFileChooserAction action, const char* accept_label) {
    // There is no parent window; the final nullptr ends GTK's variadic list of button labels and
    // responses.
    return gtk_file_chooser_dialog_new(title, nullptr, action, "_Cancel", GTK_RESPONSE_CANCEL, accept_label,
                                       GTK_RESPONSE_ACCEPT, nullptr);
}

// Runs the dialog; on acceptance hands the chooser to `take` before it is destroyed.
template <typename Take>
nfdresult_t run_dialog(GtkWidget* dialog, Take take) {
    // Blocks in a nested main loop; any response other than accept, including closing the window,
    // counts as a cancel.
    gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    nfdresult_t result = NFD_CANCEL;
    if (response == GTK_RESPONSE_ACCEPT) {
        // Acceptance without a usable path turns into NFD_ERROR, not NFD_OKAY.
        result = take(GTK_FILE_CHOOSER(dialog)) ? NFD_OKAY : fail("The dialog returned no path");
    }
    gtk_widget_destroy(dialog);
    drain_events();
    return result;
}

nfdresult_t single_path_dialog(nfdnchar_t** out, GtkWidget* dialog) {
    return run_dialog(dialog, [out](GtkFileChooser* chooser) {
        // The GTK string is copied with strdup so the caller releases it with free through
        // NFD_FreePathN; the GTK copy goes back through g_free.
        gchar* name = gtk_file_chooser_get_filename(chooser);
        if (name == nullptr) {
            return false;
        }
        *out = strdup(name);
        g_free(name);
        return *out != nullptr;
    });
}

} // namespace

nfdresult_t NFD_Init() {
    // Passes no argc or argv; gtk_init_check returns false when no display can be opened.
    if (!initialized && !gtk_init_check(nullptr, nullptr)) {
        return fail("GTK could not be initialised (no display?)");
    }
    initialized = true;
    return NFD_OKAY;
}

void NFD_Quit() {
    // GTK cannot be shut down; the dialogs are already gone.
}

// Null until the first failure.
const char* NFD_GetError() { return last_error; }

nfdresult_t NFD_OpenDialogN(nfdnchar_t** out, const nfdnfilteritem_t* filters, nfdfiltersize_t count,
                            const nfdnchar_t* default_path) {
    if (NFD_Init() != NFD_OKAY) {
        return NFD_ERROR;
    }
    GtkWidget* dialog = make_dialog("Open File", GTK_FILE_CHOOSER_ACTION_OPEN, "_Open");
    add_filters(GTK_FILE_CHOOSER(dialog), filters, count);
    if (default_path != nullptr) {
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), default_path);
    }
    return single_path_dialog(out, dialog);
}

nfdresult_t NFD_SaveDialogN(nfdnchar_t** out, const nfdnfilteritem_t* filters, nfdfiltersize_t count,
                            const nfdnchar_t* default_path, const nfdnchar_t* default_name) {
    if (NFD_Init() != NFD_OKAY) {
        return NFD_ERROR;
    }
    GtkWidget* dialog = make_dialog("Save File", GTK_FILE_CHOOSER_ACTION_SAVE, "_Save");
    // GTK asks before the user replaces an existing file.
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
    add_filters(GTK_FILE_CHOOSER(dialog), filters, count);
    if (default_path != nullptr) {
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), default_path);
    }
    if (default_name != nullptr) {
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), default_name);
    }
    return single_path_dialog(out, dialog);
}

nfdresult_t NFD_PickFolderN(nfdnchar_t** out, const nfdnchar_t* default_path) {
    if (NFD_Init() != NFD_OKAY) {
        return NFD_ERROR;
    }
    GtkWidget* dialog = make_dialog("Select Folder", GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select");
    if (default_path != nullptr) {
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), default_path);
    }
    return single_path_dialog(out, dialog);
}

void NFD_FreePathN(nfdnchar_t* path) { std::free(path); }

nfdresult_t NFD_OpenDialogMultipleN(const nfdpathset_t** out, const nfdnfilteritem_t* filters, nfdfiltersize_t count,
                                    const nfdnchar_t* default_path) {
    if (NFD_Init() != NFD_OKAY) {
        return NFD_ERROR;
    }
    GtkWidget* dialog = make_dialog("Open Files", GTK_FILE_CHOOSER_ACTION_OPEN, "_Open");
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), TRUE);
    add_filters(GTK_FILE_CHOOSER(dialog), filters, count);
    if (default_path != nullptr) {
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), default_path);
    }
    return run_dialog(dialog, [out](GtkFileChooser* chooser) {
        // The list and its strings belong to the caller; g_slist_free_full with g_free releases
        // both once the strings are copied.
        GSList* names = gtk_file_chooser_get_filenames(chooser);
        if (names == nullptr) {
            return false;
        }
        // unique_ptr owns the set until it is handed to *out.
        auto set = std::make_unique<nfdpathset_t>();
        for (GSList* node = names; node != nullptr; node = node->next) {
            set->paths.emplace_back(static_cast<const char*>(node->data));
        }
        g_slist_free_full(names, g_free);
        *out = set.release();
        return true;
    });
}

nfdresult_t NFD_PathSet_GetCount(const nfdpathset_t* set, nfdpathsetsize_t* count) {
    if (set == nullptr) {
        return fail("No path set");
    }
    *count = set->paths.size();
    return NFD_OKAY;
}

nfdresult_t NFD_PathSet_GetPathN(const nfdpathset_t* set, nfdpathsetsize_t index, nfdnchar_t** out) {
    // A null set or an index past the last path is an error, not undefined behaviour.
    if (set == nullptr || index >= set->paths.size()) {
        return fail("Path index out of range");
    }
    *out = strdup(set->paths[index].c_str());
    return *out != nullptr ? NFD_OKAY : fail("Out of memory");
}

// The const_cast is needed because the interface passes the path as const, while free takes a
// non-const pointer.
void NFD_PathSet_FreePathN(const nfdnchar_t* path) { std::free(const_cast<nfdnchar_t*>(path)); }

void NFD_PathSet_Free(const nfdpathset_t* set) { delete set; }
