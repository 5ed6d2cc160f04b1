/*
 * Runs a body in a gtest death-test child and hands back the child's raw wait status. The folder
 * named by MORVEX_TEST_CHILD_RUN_FOLDER is shared with that child. A ChildRun created in a process
 * that inherited the variable reuses the folder instead of creating its own temporary one.
 */
#include "morvex_test/child_run.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace morvex::test {
namespace {

constexpr const char* folder_variable = "MORVEX_TEST_CHILD_RUN_FOLDER";

} // namespace

ChildRun::ChildRun() {
    if (const char* inherited = std::getenv(folder_variable)) {
        folder_ = inherited;
    } else {
        folder_ = own.emplace().path();
    }
}

int ChildRun::run(const std::function<void()>& body,
                  const std::vector<std::pair<std::string, std::string>>& environment) {
    setenv(folder_variable, folder_.c_str(), 1);
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Set by the status predicate in this process; read once the child ended.
    static int wait_status = 0;
    // The predicate accepts every status, so this expectation never fails. It only records the
    // status, which run returns for the caller to check.
    EXPECT_EXIT(body(),
                [](int status) {
                    wait_status = status;
                    return true;
                },
                "");
    // The variables are unset after the child ends. They are not restored, so any earlier values
    // are lost.
    unsetenv(folder_variable);
    for (const auto& [name, value] : environment) unsetenv(name.c_str());
    return wait_status;
}

} // namespace morvex::test
