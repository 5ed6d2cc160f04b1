#pragma once
// A run in a fresh copy of the test program (a death test in the thread-safe
// style: the program is started again and runs the same test up to the run),
// with a folder the parent and the child share: the parent makes it, the child
// finds it through the environment. For runs that start the runtime, which
// never returns and ends its process.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "morvex_test/temp_folder.h"

namespace morvex::test {

class ChildRun {
public:
    ChildRun();

    const std::filesystem::path& folder() const { return folder_; }
    bool in_child() const { return !own.has_value(); }

    // Runs `body`, which must end the process, in the child, with the given
    // environment variables set there; returns the child's wait status.
    int run(const std::function<void()>& body,
            const std::vector<std::pair<std::string, std::string>>& environment = {});

private:
    std::optional<TempFolder> own; // the parent's
    std::filesystem::path folder_;
};

} // namespace morvex::test
