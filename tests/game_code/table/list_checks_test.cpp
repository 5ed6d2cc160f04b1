/*
 * Runs the table generator script through a shell on small function lists written into a temporary
 * folder, and checks how it reacts. The fixture writes each list file and calls the script with
 * fixed section arguments (ROM 0x1000, RAM 0x80000400, size 0x56AE0, index 3, nine sections). The
 * script's output and error text are collected together. Each faulty pair of lists must make the
 * script exit non-zero with a message naming the fault and the file line. A good pair must pass,
 * and the same pair must fail once the named entry function is one they do not list.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "morvex_test/mips_toolchain.h"

namespace quellmar {
namespace {

// The generator turns list mistakes into build errors naming the line.
class ListChecks : public testing::Test {
protected:
    // Creates any missing parent folders first, so a case can name a nested path such as
    // one/lists/x.functions; an existing file is truncated and replaced.
    void write(const std::string& relative, const std::string& text) {
        const std::filesystem::path path = folder / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    // The trailing 2>&1 sends the script's error messages into output, where the tests search for
    // them; the entry defaults to a, a name each case's first list contains.
    morvex::test::ShellResult table(const std::string& lists, const std::string& entry = "a") {
        return morvex::test::run_shell("python3 " GAME_CODE_TABLES_SCRIPT " table --functions " + lists +
                                       " --rom 0x1000 --ram 0x80000400 --size 0x56AE0 --index 3 --total-sections 9"
                                       " --entry " +
                                       entry + " --out " + (folder / "out").string() + " 2>&1");
    }
    // Each test gets its own temporary folder, and the script's --out path lies inside it.
    morvex::test::TempFolder folder;
};

TEST_F(ListChecks, MistakesStopTheBuildAtTheirLine) {
    struct Case {
        const char* first;
        const char* second;
        const char* message;
    };
    const Case cases[] = {
        {"a 0x80001000 -\n", "b 0x80001000 -\n", "0x80001000 is already a"},
        {"a 0x80001000 -\n", "a 0x80002000 -\n", "a is already listed"},
        {"a 0x80001000 0x20\n", "b 0x80001010 -\n", "a (0x20 bytes) runs into 0x80001010"},
        {"a 0x80000200 -\n", "b 0x80002000 -\n", "lies outside the code section"},
        {"a 0x80001002 -\n", "b 0x80002000 -\n", "is not a word-aligned KSEG0 address"},
        {"a 0x80001000 - static\n", "b 0x80002000 -\n", "unknown flag(s) static"},
        {"a 0x80001000 0x10 runtime\n", "b 0x80002000 -\n", "a runtime routine has MIPS size 0"},
    };
    // Both files are rewritten each round, so no earlier case's content remains; only the status,
    // the message and some .functions:1 mention are checked, not which of the two files is named.
    for (const Case& c : cases) {
        write("one/lists/x.functions", c.first);
        write("two/lists/y.functions", c.second);
        const auto result =
            table((folder / "one/lists/x.functions").string() + " " + (folder / "two/lists/y.functions").string());
        EXPECT_NE(result.status, 0) << c.message;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
        EXPECT_NE(result.output.find(".functions:1"), std::string::npos) << "the line is named: " << result.output;
    }
    write("one/lists/x.functions", "a 0x80001000 -\n# a comment\nb 0x80001010 - data todo\n");
    write("two/lists/y.functions", "c 0x80000400 0 runtime\n");
    const std::string lists =
        (folder / "one/lists/x.functions").string() + " " + (folder / "two/lists/y.functions").string();
    const auto good = table(lists);
    EXPECT_EQ(good.status, 0) << good.output;
    // The same valid lists fail once the entry is a name they do not contain.
    const auto no_entry = table(lists, "boot");
    EXPECT_NE(no_entry.status, 0);
    EXPECT_NE(no_entry.output.find("the entry function boot is not listed"), std::string::npos) << no_entry.output;
}

} // namespace
} // namespace quellmar
