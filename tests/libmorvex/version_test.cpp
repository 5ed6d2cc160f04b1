/*
 * Checks Version::from_string and to_string as a round trip over accepted texts, then checks that
 * each malformed text fails without touching the target, and that a default-constructed Version
 * holds -1 parts and an empty suffix.
 */
#include <gtest/gtest.h>

#include "morvex/version.h"

namespace morvex {
namespace {

TEST(Version, ParsesAndPrintsBack) {
    struct Row {
        const char* text;
        int major, minor, patch;
        const char* suffix;
        const char* printed;
    };
    // Leading zeros are dropped on printing, so "01.002.3" prints as "1.2.3"; 65535 is the largest
    // part accepted, and a bare "-" still counts as a suffix.
    const Row rows[] = {
        {"0.1.1", 0, 1, 1, "", "0.1.1"},
        {"1.2.3-beta", 1, 2, 3, "-beta", "1.2.3-beta"},
        {"1.2.3+7", 1, 2, 3, "+7", "1.2.3+7"},
        {"01.002.3", 1, 2, 3, "", "1.2.3"},
        {"65535.0.65535", 65535, 0, 65535, "", "65535.0.65535"},
        {"1.2.3-", 1, 2, 3, "-", "1.2.3-"},
    };
    for (const Row& row : rows) {
        Version version;
        ASSERT_TRUE(Version::from_string(row.text, version)) << row.text;
        EXPECT_EQ(version.major, row.major) << row.text;
        EXPECT_EQ(version.minor, row.minor) << row.text;
        EXPECT_EQ(version.patch, row.patch) << row.text;
        EXPECT_EQ(version.suffix, row.suffix) << row.text;
        EXPECT_EQ(version.to_string(), row.printed);
    }
}

TEST(Version, RejectsMalformedTextAndLeavesTargetUntouched) {
    // Rejected: other than three parts, empty parts, spaces, a part above 65535, a leading sign,
    // or a suffix not starting with - or +.
    const char* rows[] = {"1.2", "1..3", "1.2.3.4", "1.2.3 ",    "65536.0.0", "-1.2.3", "",
                          "...", ".1.2", "1.2.",    "1.2.3beta", "+1.2.3",    "1. 2.3", "1.2.99999"};
    for (const char* text : rows) {
        Version version;
        version.major = 7;
        version.minor = 8;
        version.patch = 9;
        version.suffix = "-kept";
        EXPECT_FALSE(Version::from_string(text, version)) << '"' << text << '"';
        // Printing the preset fields shows that all four survived the failed parse.
        EXPECT_EQ(version.to_string(), "7.8.9-kept") << '"' << text << '"';
    }
}

TEST(Version, FreshVersionHoldsMinusOne) {
    Version version;
    EXPECT_EQ(version.major, -1);
    EXPECT_EQ(version.minor, -1);
    EXPECT_EQ(version.patch, -1);
    EXPECT_TRUE(version.suffix.empty());
}

} // namespace
} // namespace morvex
