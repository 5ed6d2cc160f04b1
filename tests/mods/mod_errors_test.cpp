/*
 * Checks that `error_to_string` gives a fixed text for named values of ModOpenError, ModLoadError
 * and CodeModLoadError. Values cast from numbers the tables do not cover fall back to an "Unknown"
 * text that carries the number.
 */
#include <gtest/gtest.h>

#include "morvex_mods/mod_errors.h"

namespace morvex::mods {
namespace {

TEST(ModErrorsTest, TextsOfEachTable) {
    EXPECT_EQ(error_to_string(ModOpenError::Good), "Good");
    EXPECT_EQ(error_to_string(ModOpenError::ReadError), "Error reading mod file(s)");
    EXPECT_EQ(error_to_string(ModOpenError::InvalidMinimumVersion), "Invalid minimum morvex version string in mod.json");
    EXPECT_EQ(error_to_string(ModOpenError::WrongGame), "Mod is for a different game");
    // Both 18 and 42 fall outside the opening table. Note that its fallback text has a colon
    // before the number and the loading table's does not.
    EXPECT_EQ(error_to_string(static_cast<ModOpenError>(18)), "Unknown mod opening error: 18");
    EXPECT_EQ(error_to_string(static_cast<ModOpenError>(42)), "Unknown mod opening error: 42");

    EXPECT_EQ(error_to_string(ModLoadError::Good), "Good");
    EXPECT_EQ(error_to_string(ModLoadError::NeedsNewerVersion), "Mod requires a newer version of this project");
    EXPECT_EQ(error_to_string(ModLoadError::InvalidRomPatch), "Invalid ROM patch");
    EXPECT_EQ(error_to_string(static_cast<ModLoadError>(42)), "Unknown mod loading error 42");

    EXPECT_EQ(error_to_string(CodeModLoadError::Good), "Good");
    EXPECT_EQ(error_to_string(CodeModLoadError::ReplacesPatchedFunction),
              "Attempted to replace a function that's been patched by the base morvex");
    EXPECT_EQ(error_to_string(CodeModLoadError::UnsupportedApiVersion), "Mod DLL has an unsupported API version");
}

} // namespace
} // namespace morvex::mods
