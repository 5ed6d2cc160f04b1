#pragma once
// The one version type of the program: its own version and the versions mods
// declare and require. Printed as major.minor.patch followed by the suffix,
// which keeps its leading '-' or '+'.

#include <string>

namespace morvex {

struct Version {
    int major = -1;
    int minor = -1;
    int patch = -1;
    std::string suffix;

    // Parses "M.m.p" with an optional suffix starting with '-' or '+'; each number
    // is a decimal 0..65535. On failure `out` is left untouched.
    static bool from_string(const std::string& text, Version& out);
    std::string to_string() const;
};

} // namespace morvex
