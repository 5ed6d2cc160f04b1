/*
 * Runs a native file dialog that a scripted user cancels, and checks that the result comes back
 * through the UI task queue rather than from inside open_file_dialog.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "file_dialog/nfd.h"
#include "morvex_test/dialog_user.h"
#include "pellnor/file_dialogs.h"
#include "pellnor/ui_dispatch.h"

namespace pellnor {
namespace {

TEST(FileDialogs, CancelledRequestCallsBackOnceOnTheMainThread) {
    // An in-memory GSettings backend keeps GTK from reading or writing the real settings store.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    ASSERT_EQ(NFD_Init(), NFD_OKAY) << NFD_GetError();
    morvex::test::DialogUser user([](GtkFileChooserDialog* dialog) {
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
        return true;
    });
    int calls = 0;
    open_file_dialog([&calls](bool chosen, const std::filesystem::path& path) {
        calls++;
        EXPECT_FALSE(chosen);
        EXPECT_TRUE(path.empty());
    });
    EXPECT_EQ(calls, 0);
    run_ui_thread_tasks();
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace pellnor
