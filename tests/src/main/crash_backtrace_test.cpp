#include <gtest/gtest.h>

#include <sys/mman.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "morvex_test/temp_folder.h"
#include "pellnor/debug_harness.h"
#include "tessavarine/error_handling.h"

namespace quellmar::debug {
namespace {

// A store into a page with no access rights: a real fault, which no
// compiler or sanitizer turns into something else first.
[[gnu::noinline]] void write_to_a_closed_page() {
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}

// The stack is printed, then the process ends by the signal it got, as it
// would have without the handler.
TEST(CrashBacktrace, AFatalSignalPrintsTheStackAndStillEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            install_crash_handler();
            write_to_a_closed_page();
        },
        testing::KilledBySignal(SIGSEGV), "\\[debug\\] fatal signal, backtrace:\n(.*\\[0x[0-9a-f]+\\]\n)+");
    EXPECT_EXIT(
        {
            install_crash_handler();
            std::abort();
        },
        testing::KilledBySignal(SIGABRT), "\\[debug\\] fatal signal, backtrace:\n");
}

bool handled_by_default(int signal_number) {
    struct sigaction action {};
    sigaction(signal_number, nullptr, &action);
    return action.sa_handler == SIG_DFL;
}

// What init leaves behind, as the exit status of a child: bit 0 the four
// signals handled, bit 1 the screenshot folder made, bit 2 message boxes
// headless.
[[noreturn]] void report_init(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    init(static_cast<int>(argv.size()), argv.data());
    bool handled = true;
    for (const int signal_number : {SIGSEGV, SIGBUS, SIGABRT, SIGILL}) {
        handled = handled && !handled_by_default(signal_number);
    }
    const bool folder = std::filesystem::is_directory(words.back());
    std::_Exit((handled ? 1 : 0) | (folder ? 2 : 0) | (tessavarine::error_handling::is_headless() ? 4 : 0));
}

TEST(Harness, OnlyALoadedScriptInstallsTheCrashHandlerMakesTheFolderAndSilencesBoxes) {
    morvex::test::TempFolder folder;
    const std::string shots = (folder / "deep/shots").string();
    const std::string empty = folder.write("empty.txt", "# nothing to do\n").string();
    const std::string script = folder.write("script.txt", "quit\n").string();
    EXPECT_EXIT(report_init({"quellmar", "--shots", shots}), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(report_init({"quellmar", "--script", empty, "--shots", shots}), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(report_init({"quellmar", "--script", script, "--shots", shots}), testing::ExitedWithCode(7), "");
}

} // namespace
} // namespace quellmar::debug
