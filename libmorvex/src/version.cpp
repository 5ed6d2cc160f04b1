/*
 * Parses and prints versions of the form "major.minor.patch", optionally followed by a suffix that
 * begins with '-' or '+'.
 */
#include "morvex/version.h"

#include <charconv>
#include <cstdint>

namespace morvex {

// Each number is read into a uint16_t, so an empty field or a value above 65535 fails. Major and
// minor must fill the whole span between dots, and out is written only on success.
bool Version::from_string(const std::string& text, Version& out) {
    size_t first_dot = text.find('.');
    if (first_dot == std::string::npos) {
        return false;
    }
    size_t second_dot = text.find('.', first_dot + 1);
    if (second_dot == std::string::npos) {
        return false;
    }
    const char* begin = text.data();
    const char* end = begin + text.size();

    uint16_t major_value = 0;
    uint16_t minor_value = 0;
    uint16_t patch_value = 0;
    auto major_result = std::from_chars(begin, begin + first_dot, major_value);
    if (major_result.ec != std::errc() || major_result.ptr != begin + first_dot) {
        return false;
    }
    auto minor_result = std::from_chars(begin + first_dot + 1, begin + second_dot, minor_value);
    if (minor_result.ec != std::errc() || minor_result.ptr != begin + second_dot) {
        return false;
    }
    auto patch_result = std::from_chars(begin + second_dot + 1, end, patch_value);
    if (patch_result.ec != std::errc()) {
        return false;
    }
    std::string suffix_value;
    // Text after patch is kept whole, sign included: "1.2.3-rc1" gives suffix "-rc1", while
    // "1.2.3x" fails.
    if (patch_result.ptr != end) {
        if (*patch_result.ptr != '-' && *patch_result.ptr != '+') {
            return false;
        }
        suffix_value.assign(patch_result.ptr, end);
    }
    out.major = major_value;
    out.minor = minor_value;
    out.patch = patch_value;
    out.suffix = std::move(suffix_value);
    return true;
}

// The suffix keeps its sign, so to_string reproduces a parsed string such as "1.2.3-rc1".
std::string Version::to_string() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch) + suffix;
}

} // namespace morvex
