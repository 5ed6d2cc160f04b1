#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "scripted_dialogs.h"
#include "vesk_tools/vesk_file_dialog.h"

namespace Vesk {
namespace {

TEST(FileDialog, AnswersArriveOnTheMainThreadInOrderAndTheFlagHoldsUntilThen) {
    test::ScriptedDialogs dialogs;
    std::vector<std::filesystem::path> answers;
    const auto keep = [&answers](const std::filesystem::path& path) { answers.push_back(path); };
    dialogs.answer("/packs/a.vkz");
    dialogs.answer("");
    dialogs.answer("/dumps");
    {
        // The caller's filters may go away as soon as the request returns.
        std::vector<FileFilter> filters = {{"VKZ Files", "vkz"}};
        FileDialog::getOpenFilename(filters, keep);
    }
    FileDialog::getSaveFilename({}, keep);
    FileDialog::getDirectoryPath(keep);

    // Requests return before their dialogs are shown.
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.queuedTasks(), 3u);
    EXPECT_TRUE(FileDialog::isOpen());

    dialogs.runTasks();
    EXPECT_FALSE(FileDialog::isOpen());
    EXPECT_EQ(answers, (std::vector<std::filesystem::path>{"/packs/a.vkz", "", "/dumps"}));
    ASSERT_EQ(dialogs.shown.size(), 3u);
    EXPECT_EQ(dialogs.shown[0].kind, "open");
    ASSERT_EQ(dialogs.shown[0].filters.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].filters[0].description, "VKZ Files");
    EXPECT_EQ(dialogs.shown[0].filters[0].extensions, "vkz");
    // An empty filter list still shows the dialog.
    EXPECT_EQ(dialogs.shown[1].kind, "save");
    EXPECT_TRUE(dialogs.shown[1].filters.empty());
    EXPECT_EQ(dialogs.shown[2].kind, "folder");
}

TEST(FileDialog, WithoutAMainThreadQueueEveryRequestIsCancelledAtOnce) {
    FileDialog::setDispatcher(nullptr);
    std::vector<std::filesystem::path> answers;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 2; i++) {
        FileDialog::getDirectoryPath([&answers](const std::filesystem::path& path) { answers.push_back(path); });
    }
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answers, (std::vector<std::filesystem::path>{"", ""}));
    EXPECT_FALSE(FileDialog::isOpen());
    // Said once (possibly already by an earlier test in this process).
    EXPECT_LE(std::count(printed.begin(), printed.end(), '\n'), 1);
}

TEST(FileDialog, FiltersBecomeLibraryItemsInOrder) {
    const std::vector<FileFilter> filters = {{"Image Files", "dds,png"}, {"JSON", "json"}};
    const std::vector<nfdu8filteritem_t> items = convertFilters(filters);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_STREQ(items[0].name, "Image Files");
    EXPECT_STREQ(items[0].spec, "dds,png");
    EXPECT_STREQ(items[1].name, "JSON");
    EXPECT_STREQ(items[1].spec, "json");
    // The items point into the filters' own strings.
    EXPECT_EQ(items[1].spec, filters[1].extensions.c_str());
    EXPECT_TRUE(convertFilters({}).empty());
}

} // namespace
} // namespace Vesk
