/*
 * Checks the error helpers. message_box writes the text and a newline to standard error, then
 * either shows it through an installed callback or, when headless, prints an [ERROR] line to
 * standard output instead. quick_exit ends the process with the given status after naming the
 * function and file:line, and buffered standard output is dropped.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tessavarine/error_handling.h"

namespace tessavarine::error_handling {
namespace {

// Texts passed to the installed box callback; SetUp empties it before each test.
std::vector<std::string> shown;
void record_box(const char* text) { shown.emplace_back(text); }

class ErrorMessageBox : public ::testing::Test {
protected:
    void SetUp() override { shown.clear(); }
    void TearDown() override {
        // Puts back empty callbacks and non-headless mode so later tests start from the plain
        // path.
        set_callbacks({});
        set_headless(false);
    }
};

TEST_F(ErrorMessageBox, WithoutCallbackOnlyLogsToStandardError) {
    testing::internal::CaptureStderr();
    message_box("x");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "x\n");
}

TEST_F(ErrorMessageBox, LogsThenShowsTheInstalledBox) {
    set_callbacks({.message_box = record_box});
    testing::internal::CaptureStderr();
    message_box("Failed to allocate memory!");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to allocate memory!\n");
    EXPECT_EQ(shown, std::vector<std::string>{"Failed to allocate memory!"});
}

TEST_F(ErrorMessageBox, HeadlessPrintsInsteadOfShowing) {
    set_callbacks({.message_box = record_box});
    set_headless(true);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    message_box("no renderer");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[ERROR] no renderer\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "no renderer\n");
    EXPECT_TRUE(shown.empty());
}

TEST(ErrorQuickExit, EndsWithTheStatusAndNamesTheLocation) {
    // The expected text is a regex, so dots are escaped; the location is printed as file:line.
    EXPECT_EXIT(quick_exit("tessavarine/src/events", 10, "f", 1), testing::ExitedWithCode(1),
                "Exiting with exit status '1'\\. Function f, at file tessavarine/src/events:10\n");
    EXPECT_EXIT(quick_exit("a.cpp", 282, "task_thread_func", 3), testing::ExitedWithCode(3),
                "Exiting with exit status '3'\\. Function task_thread_func, at file a\\.cpp:282");
}

TEST(ErrorQuickExit, DropsBufferedStandardOutput) {
    // The process id in the name keeps concurrent runs from sharing one file.
    auto path = std::filesystem::temp_directory_path() / ("quick_exit_stdout_" + std::to_string(::getpid()) + ".txt");
    EXPECT_EXIT(
        {
            if (std::freopen(path.c_str(), "w", stdout) == nullptr) {
                // A distinct status, so a failed redirect cannot pass for quick_exit's status 1.
                std::_Exit(99);
            }
            std::fputs("never flushed", stdout);
            quick_exit(__FILE__, __LINE__, "f", 1);
        },
        testing::ExitedWithCode(1), "Exiting with exit status '1'");
    std::ifstream written(path);
    std::string content((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(std::filesystem::exists(path));
    // The file was created but is empty: text written without a flush did not survive the exit.
    EXPECT_EQ(content, "");
    std::filesystem::remove(path);
}

} // namespace
} // namespace tessavarine::error_handling
