// How the runtime's graphics settings reach the renderer's user
// configuration, the enumeration mappings both ways, and the antialiasing
// level a device's sample counts allow.
#include <gtest/gtest.h>

#include <cstdlib>

#include "pellnor/renderer_settings.h"

namespace pellnor::renderer {
namespace {

using namespace tessavarine::renderer;
using User = Vesk::UserConfiguration;

// The level is the longest run of 2, 4 and 8 samples starting at 2. For example, 1|2|8 stops at
// MSAA2X because 4 is missing, and 1|4|8 has no 2, so it gives None. Bit 1 is not needed, since 2
// alone gives MSAA2X, and 0x7F is capped at MSAA8X.
TEST(RendererSettings, TheAntialiasingLevelFollowsTheSampleCountBits) {
    const struct {
        uint32_t bits;
        Antialiasing level;
    } rows[] = {
        {1 | 2 | 8, Antialiasing::MSAA2X}, {1 | 2 | 4, Antialiasing::MSAA4X}, {1 | 2 | 4 | 8, Antialiasing::MSAA8X},
        {1 | 4 | 8, Antialiasing::None},   {1, Antialiasing::None},           {0, Antialiasing::None},
        {2, Antialiasing::MSAA2X},         {0x7F, Antialiasing::MSAA8X},
    };
    for (const auto& row : rows) EXPECT_EQ(compute_max_supported_aa(row.bits), row.level) << row.bits;
}

// On Manual rows the multiplier is the option's base (1 for Original, 2 for Original2x) times the
// downsample, and a downsample below 1 counts as 1. So Original2x with 3 gives 6.0 and 3, and with
// 0 it gives 2.0 and 1. Auto and an out-of-range option such as 9 both fall to WindowIntegerScale.
TEST(RendererSettings, ResolutionOptionsSetTheMultipliers) {
    const struct {
        Resolution option;
        int32_t downsample;
        User::Resolution resolution;
        double multiplier;
        int32_t downsample_multiplier;
    } rows[] = {
        {Resolution::Original, 1, User::Resolution::Manual, 1.0, 1},
        {Resolution::Original, 0, User::Resolution::Manual, 1.0, 1},
        {Resolution::Original, -3, User::Resolution::Manual, 1.0, 1},
        {Resolution::Original, 4, User::Resolution::Manual, 4.0, 4},
        {Resolution::Original2x, 3, User::Resolution::Manual, 6.0, 3},
        {Resolution::Original2x, 0, User::Resolution::Manual, 2.0, 1},
        // Automatic leaves the multiplier as it was.
        {Resolution::Auto, 4, User::Resolution::WindowIntegerScale, 7.5, 1},
        {Resolution(9), 4, User::Resolution::WindowIntegerScale, 7.5, 1},
    };
    for (const auto& row : rows) {
        // Non-default starting values show which fields get written: the 9 never survives, so
        // downsampleMultiplier is set on every row, while 7.5 survives only on the automatic rows.
        User user;
        user.resolutionMultiplier = 7.5;
        user.downsampleMultiplier = 9;
        GraphicsConfig config;
        config.res_option = row.option;
        config.ds_option = row.downsample;
        set_user_config(user, config);
        EXPECT_EQ(user.resolution, row.resolution) << int(row.option) << " " << row.downsample;
        EXPECT_EQ(user.resolutionMultiplier, row.multiplier) << int(row.option) << " " << row.downsample;
        EXPECT_EQ(user.downsampleMultiplier, row.downsample_multiplier) << int(row.option) << " " << row.downsample;
    }
}

TEST(RendererSettings, EveryOtherOptionMapsValueByValueAndOthersStayAsTheyWere) {
    // Cleared first because the variable's presence alone forces the Original refresh rate, as the
    // next test shows.
    unsetenv("QUELLMAR_NO_INTERP");
    User user;
    user.aspectTarget = 1.25;
    user.extAspectTarget = 3.0;
    user.filtering = User::Filtering::Nearest;
    user.developerMode = true;
    user.graphicsAPI = User::GraphicsAPI::D3D12;
    GraphicsConfig config;
    config.hr_option = HUDRatioMode::Clamp16x9;
    config.ar_option = AspectRatio::Manual;
    config.msaa_option = Antialiasing::MSAA8X;
    config.rr_option = RefreshRate::Manual;
    config.rr_manual_value = 144;
    config.hpfb_option = HighPrecisionFramebuffer::On;
    set_user_config(user, config);
    // Clamp16x9 gives Manual with a 16:9 target, replacing the 3.0 set above.
    EXPECT_EQ(user.extAspectRatio, User::AspectRatio::Manual);
    EXPECT_EQ(user.extAspectTarget, 1.7777777777777777);
    EXPECT_EQ(user.aspectRatio, User::AspectRatio::Manual);
    EXPECT_EQ(user.antialiasing, User::Antialiasing::MSAA8X);
    EXPECT_EQ(user.refreshRate, User::RefreshRate::Manual);
    EXPECT_EQ(user.refreshRateTarget, 144);
    EXPECT_EQ(user.internalColorFormat, User::InternalColorFormat::High);
    EXPECT_EQ(user.displayBuffering, 1);
    // Not the settings' business.
    EXPECT_EQ(user.aspectTarget, 1.25);
    EXPECT_EQ(user.filtering, User::Filtering::Nearest);
    EXPECT_TRUE(user.developerMode);
    EXPECT_EQ(user.graphicsAPI, User::GraphicsAPI::D3D12);

    config.hr_option = HUDRatioMode::Full;
    set_user_config(user, config);
    // Full gives Expand; the 16:9 target seen here may also be left over from the call above.
    EXPECT_EQ(user.extAspectRatio, User::AspectRatio::Expand);
    EXPECT_EQ(user.extAspectTarget, 1.7777777777777777);
    config.hr_option = HUDRatioMode::Original;
    set_user_config(user, config);
    EXPECT_EQ(user.extAspectRatio, User::AspectRatio::Original);

    for (const auto& [option, format] : {std::pair{HighPrecisionFramebuffer::Auto, User::InternalColorFormat::Automatic},
                                         std::pair{HighPrecisionFramebuffer::On, User::InternalColorFormat::High},
                                         std::pair{HighPrecisionFramebuffer::Off, User::InternalColorFormat::Standard}}) {
        EXPECT_EQ(to_vesk(option), format);
    }
    // The first three values of AspectRatio and RefreshRate, and the first four of Antialiasing,
    // keep the same integer on the renderer's side. Both enumerations must therefore stay in the
    // same order.
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(int32_t(to_vesk(AspectRatio(i))), int32_t(i));
        EXPECT_EQ(int32_t(to_vesk(RefreshRate(i))), int32_t(i));
    }
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(int32_t(to_vesk(Antialiasing(i))), int32_t(i));
}

// Only whether QUELLMAR_NO_INTERP is set counts, not its value: empty and "0" both force Original.
// It is read on each call, since unsetting it brings Display back at once.
TEST(RendererSettings, NoInterpolationKeepsTheGamesRefreshRateAtEveryCall) {
    GraphicsConfig config;
    config.rr_option = RefreshRate::Display;
    User user;
    setenv("QUELLMAR_NO_INTERP", "", 1);
    set_user_config(user, config);
    EXPECT_EQ(user.refreshRate, User::RefreshRate::Original);
    unsetenv("QUELLMAR_NO_INTERP");
    set_user_config(user, config);
    EXPECT_EQ(user.refreshRate, User::RefreshRate::Display);
    setenv("QUELLMAR_NO_INTERP", "0", 1);
    config.rr_option = RefreshRate::Manual;
    set_user_config(user, config);
    EXPECT_EQ(user.refreshRate, User::RefreshRate::Original);
    unsetenv("QUELLMAR_NO_INTERP");
}

// Manual returns the multiplier, Original returns 1, and WindowIntegerScale rounds the height's
// scale up. So 720 gives 3 but 721 gives 4, while 1 and 0 both give 1, and the scale never drops
// below 1.
TEST(RendererSettings, TheResolutionScaleFollowsTheResolutionSetting) {
    const struct {
        User::Resolution resolution;
        double multiplier;
        uint32_t height;
        float scale;
    } rows[] = {
        {User::Resolution::Manual, 2.5, 720, 2.5f},           {User::Resolution::WindowIntegerScale, 9, 720, 3.0f},
        {User::Resolution::WindowIntegerScale, 9, 721, 4.0f}, {User::Resolution::WindowIntegerScale, 9, 1, 1.0f},
        {User::Resolution::WindowIntegerScale, 9, 0, 1.0f},   {User::Resolution::Original, 9, 721, 1.0f},
    };
    for (const auto& row : rows) {
        User user;
        user.resolution = row.resolution;
        user.resolutionMultiplier = row.multiplier;
        EXPECT_EQ(resolution_scale(user, row.height), row.scale) << int(row.resolution) << " " << row.height;
    }
}

TEST(RendererSettings, ApisAndSetupResultsMapBothWays) {
    EXPECT_EQ(map_graphics_api(User::GraphicsAPI::D3D12), GraphicsApi::D3D12);
    EXPECT_EQ(map_graphics_api(User::GraphicsAPI::Vulkan), GraphicsApi::Vulkan);
    EXPECT_EQ(map_graphics_api(User::GraphicsAPI::Metal), GraphicsApi::Metal);
    EXPECT_EQ(map_graphics_api(User::GraphicsAPI::Automatic), GraphicsApi::Auto);
    EXPECT_EQ(to_vesk(GraphicsApi::Auto), User::GraphicsAPI::Automatic);
    EXPECT_EQ(to_vesk(GraphicsApi::D3D12), User::GraphicsAPI::D3D12);
    EXPECT_EQ(to_vesk(GraphicsApi::Vulkan), User::GraphicsAPI::Vulkan);
    EXPECT_EQ(to_vesk(GraphicsApi::Metal), User::GraphicsAPI::Metal);
    // SetupResult values 0 to 4 keep their integers in the mapping.
    for (int32_t i = 0; i <= 4; ++i) EXPECT_EQ(int32_t(map_setup_result(Vesk::Application::SetupResult(i))), i);
    // An unknown enumeration value ends the process with code 1 after one line that names the
    // enumeration type and ends in a question mark. The death test runs it in a child process so
    // the test program survives.
    EXPECT_EXIT(map_setup_result(Vesk::Application::SetupResult(5)), testing::ExitedWithCode(1),
                "^Unhandled `Vesk::Application::SetupResult` \\?\n$");
    EXPECT_EXIT(map_graphics_api(User::GraphicsAPI(7)), testing::ExitedWithCode(1),
                "^Unhandled `Vesk::UserConfiguration::GraphicsAPI` \\?\n$");
}

} // namespace
} // namespace pellnor::renderer
