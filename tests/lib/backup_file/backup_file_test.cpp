/*
 * Exercises the backup_file library. A write puts the new content at the path and keeps the
 * previous content as a .bak copy, and readers fall back to that copy when the main file is gone
 * or is a pipe. Writes pass through a temporary file that no longer exists after success. The
 * stream form needs finalize_output_file_with_backup after the stream has closed. The last test
 * forks writers that rewrite one file 200 times, kills them at random moments, and checks that a
 * reader always gets one whole version.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "backup_file/backup_file.h"
#include "morvex_test/temp_folder.h"

namespace {

using namespace backup_file;
using morvex::test::TempFolder;

// Takes the stream by value so a temporary returned by the open functions can be passed straight
// in; a stream that never opened yields an empty string.
std::string read_text(std::ifstream stream) { return std::string(std::istreambuf_iterator<char>(stream), {}); }

// Passes the string's bytes as a pointer and a length; the result is whether the library reports
// the write as done.
bool write_text(const std::filesystem::path& path, const std::string& text) {
    return write_file_with_backup(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

TEST(BackupFile, FirstAndSecondSave) {
    TempFolder folder;
    auto path = folder.path() / "general.json";
    ASSERT_TRUE(write_text(path, "first"));
    EXPECT_EQ(read_text(std::ifstream(path)), "first");
    // On the first save there is no earlier content, so no backup file is made.
    EXPECT_FALSE(std::filesystem::exists(backup_path(path)));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "general.json.temp"));

    ASSERT_TRUE(write_text(path, "second"));
    EXPECT_EQ(read_text(std::ifstream(path)), "second");
    // The second save leaves the first content in the backup at the .bak name.
    EXPECT_EQ(read_text(std::ifstream(folder.path() / "general.json.bak")), "first");
    EXPECT_FALSE(std::filesystem::exists(temporary_path(path)));

    // Rewriting the file later never changes the backup through the file.
    ASSERT_TRUE(write_text(path, "third"));
    EXPECT_EQ(read_text(open_input_backup_file(path)), "second");
}

TEST(BackupFile, StreamFormsAndReaderFallback) {
    TempFolder folder;
    auto path = folder.path() / "save.bin";
    {
        // The stream writes to the temporary file. The block ends the stream so that its bytes are
        // flushed and the file closed before finalizing puts it in place.
        std::ofstream out = open_output_file_with_backup(path);
        ASSERT_TRUE(out.is_open());
        out << "old";
    }
    ASSERT_TRUE(finalize_output_file_with_backup(path));
    ASSERT_TRUE(write_text(path, "new"));
    // The reader prefers the main file, falls back to the backup once the main file is removed,
    // and returns a closed stream when neither exists.
    EXPECT_EQ(read_text(open_input_file_with_backup(path)), "new");
    std::filesystem::remove(path);
    EXPECT_EQ(read_text(open_input_file_with_backup(path)), "old");
    std::filesystem::remove(backup_path(path));
    EXPECT_FALSE(open_input_file_with_backup(path).is_open());
}

// A pipe at either name is never opened (the reader would wait for a writer);
// a folder is no special file: it opens and fails on the first read.
TEST(BackupFile, ReadersPassOverAPipe) {
    TempFolder folder;
    auto path = folder.path() / "save.bin";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    EXPECT_TRUE(is_special_file(path));
    EXPECT_FALSE(open_input_file_with_backup(path).is_open());
    // With the pipe still at the main name, the reader goes on to the backup as soon as one
    // exists.
    std::ofstream(backup_path(path)) << "old";
    EXPECT_EQ(read_text(open_input_file_with_backup(path)), "old");
    std::filesystem::remove(backup_path(path));
    // open_input_backup_file on its own also refuses a pipe at the backup name.
    ASSERT_EQ(mkfifo(backup_path(path).c_str(), 0600), 0);
    EXPECT_FALSE(open_input_backup_file(path).is_open());
    std::filesystem::create_directory(folder.path() / "folder");
    EXPECT_FALSE(is_special_file(folder.path() / "folder"));
    // A missing path is not a special file either.
    EXPECT_FALSE(is_special_file(folder.path() / "missing"));
}

TEST(BackupFile, FailuresAreReported) {
    TempFolder folder;
    // No temporary file to install.
    EXPECT_FALSE(finalize_output_file_with_backup(folder.path() / "never_written.json"));
    // The folder does not exist.
    EXPECT_FALSE(write_text(folder.path() / "missing" / "file.json", "x"));
}

// Content that names its own version and length, so that a truncated or mixed
// file is recognised.
std::string versioned_content(int version) {
    // Lengths run from 2000 to 61999 bytes and differ between neighbouring versions. Version 1
    // gives 2000 + 7919 = 9919; version 10 gives 2000 + 79190 % 60000 = 21190. So a file holding
    // the start of one version and the end of another fails the comparison.
    size_t length = 2000 + static_cast<size_t>(version * 7919 % 60000);
    std::string text = std::to_string(version) + ":" + std::to_string(length) + ":";
    for (size_t i = 0; i < length; i++) {
        // The letter cycle starts at a different letter for each version, so two versions of equal
        // length still differ.
        text += static_cast<char>('a' + (version + i) % 26);
    }
    return text;
}

// Rebuilds the content for the version the text names and compares whole strings, so any cut or
// mixed content fails; text with no colon is rejected at once.
bool is_complete_version(const std::string& text) {
    size_t colon = text.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    int version = std::stoi(text.substr(0, colon));
    return text == versioned_content(version);
}

// Runs only in a forked child and leaves through _exit, so the child never returns into the test
// framework. Status 2 marks a write the library reported as failed.
void rewrite_many_times(const std::filesystem::path& path) {
    for (int version = 0; version < 200; version++) {
        if (!write_text(path, versioned_content(version))) {
            _exit(2);
        }
    }
    _exit(0);
}

TEST(BackupFile, KilledWriterNeverLeavesATruncatedOrMixedFile) {
    TempFolder folder;
    auto path = folder.path() / "killed.bin";

    // One uninterrupted run tells how long 200 rewrites take here.
    auto started = std::chrono::steady_clock::now();
    // A child does one full uninterrupted run so the parent can time it and require exit status 0.
    pid_t full_run = fork();
    ASSERT_GE(full_run, 0);
    if (full_run == 0) {
        rewrite_many_times(path);
    }
    int status = 0;
    waitpid(full_run, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    auto duration = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    ASSERT_TRUE(is_complete_version(read_text(open_input_file_with_backup(path))));

    // The fixed seed gives the same sequence of delays on every run; each delay lies between 0 and
    // the measured full duration, so kills land anywhere in the 200 rewrites.
    std::mt19937 random(1234);
    std::uniform_int_distribution<long> delay(0, duration.count());
    for (int round = 0; round < 20; round++) {
        pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            rewrite_many_times(path);
        }
        // SIGKILL cannot be caught or handled, so the writer stops wherever it is, possibly in the
        // middle of writing or installing a file.
        usleep(static_cast<useconds_t>(delay(random)));
        kill(writer, SIGKILL);
        waitpid(writer, &status, 0);
        // Whatever is left, main file or backup, must open and hold one whole version.
        std::ifstream reader = open_input_file_with_backup(path);
        ASSERT_TRUE(reader.is_open()) << "round " << round;
        EXPECT_TRUE(is_complete_version(read_text(std::move(reader)))) << "round " << round;
    }
}

} // namespace
