/*
 * Drives the native file dialog wrapper against a real GTK chooser, with a DialogUser callback
 * standing in for the person at the screen. Each test hands DialogUser a callback that gets the
 * open GtkFileChooserDialog and answers it with gtk_dialog_response. The multiple-choice and save
 * callbacks may need several calls before the chooser closes. SetUp must succeed before any test
 * body runs: it starts the wrapper and writes three JSON files into a fresh temporary folder,
 * which those two tests use as their starting folder.
 */
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "file_dialog/nfd.h"
#include "morvex_test/dialog_user.h"
#include "morvex_test/temp_folder.h"

namespace {

using morvex::test::DialogUser;
namespace fs = std::filesystem;

class FileDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // No settings daemon here: keep GTK's settings in memory.
        setenv("GSETTINGS_BACKEND", "memory", 1);
        // A failed init means there is no display; the fatal failure in SetUp keeps the test body
        // from running.
        if (NFD_Init() != NFD_OKAY) {
            GTEST_FAIL() << "no display: " << NFD_GetError();
        }
        folder_ = temp_.path();
        for (const char* name : {"a.json", "b.json", "c.json"}) {
            // Each file holds "{}"; the temporary stream closes at the end of the statement, so
            // all three exist on disk before a dialog opens.
            std::ofstream(folder_ / name) << "{}";
        }
    }
    morvex::test::TempFolder temp_;
    fs::path folder_;
};

TEST_F(FileDialog, CancelGivesCancelAndNoPath) {
    DialogUser user([](GtkFileChooserDialog* dialog) {
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
        return true;
    });
    nfdnchar_t* path = nullptr;
    const nfdnfilteritem_t filters[] = {{"JSON", "json"}};
    EXPECT_EQ(NFD_OpenDialogN(&path, filters, 1, nullptr), NFD_CANCEL);
    // Cancel must leave the out pointer as it was: null.
    EXPECT_EQ(path, nullptr);
}

TEST_F(FileDialog, MultipleChoiceReturnsEveryPath) {
    int polls = 0;
    DialogUser user([&polls](GtkFileChooserDialog* dialog) {
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        GSList* chosen = gtk_file_chooser_get_filenames(chooser);
        guint count = g_slist_length(chosen);
        g_slist_free_full(chosen, g_free);
        if (count == 3) {
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
            return true;
        }
        // The folder loads asynchronously; keep selecting until all three stick.
        if (++polls > 10) {
            gtk_file_chooser_select_all(chooser);
        }
        return false;
    });
    const nfdpathset_t* set = nullptr;
    ASSERT_EQ(NFD_OpenDialogMultipleN(&set, nullptr, 0, folder_.c_str()), NFD_OKAY);
    nfdpathsetsize_t count = 0;
    ASSERT_EQ(NFD_PathSet_GetCount(set, &count), NFD_OKAY);
    std::vector<std::string> paths;
    for (nfdpathsetsize_t i = 0; i < count; i++) {
        nfdnchar_t* path = nullptr;
        ASSERT_EQ(NFD_PathSet_GetPathN(set, i, &path), NFD_OKAY);
        paths.emplace_back(path);
        NFD_PathSet_FreePathN(path);
    }
    nfdnchar_t* beyond = nullptr;
    // Index count is one past the last path, so the set must refuse it with NFD_ERROR rather than
    // hand back a pointer.
    EXPECT_EQ(NFD_PathSet_GetPathN(set, count, &beyond), NFD_ERROR);
    NFD_PathSet_Free(set);
    // Sorting makes the comparison independent of the order in which the set returns the paths.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{folder_ / "a.json", folder_ / "b.json", folder_ / "c.json"}));
}

TEST_F(FileDialog, SaveReturnsTheTypedName) {
    int polls = 0;
    DialogUser user([&polls](GtkFileChooserDialog* dialog) {
        // Type the name, then press Save until the chooser has checked the name
        // (it does so asynchronously) and closes.
        if (polls++ == 0) {
            // The first call only types the name; every later call presses Save again.
            gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), "new.json");
        } else {
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
        }
        return false;
    });
    nfdnchar_t* path = nullptr;
    ASSERT_EQ(NFD_SaveDialogN(&path, nullptr, 0, folder_.c_str(), nullptr), NFD_OKAY);
    // Only the file name is checked, not the folder it was saved in.
    EXPECT_EQ(fs::path(path).filename(), "new.json");
    NFD_FreePathN(path);
}

} // namespace
