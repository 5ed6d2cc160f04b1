/*
 * Checks the renderer's fallbacks: graphics API names with and without a name callback, the
 * process exit when the create callback is missing, and the graphics config holder with its change
 * hook.
 */
#include <gtest/gtest.h>

#include "tessavarine/error_handling.h"
#include "tessavarine/graphics_config.h"
#include "tessavarine/renderer_context.h"

namespace tessavarine::renderer {
namespace {

TEST(RendererContext, GraphicsApiNamesWithoutACallback) {
    set_callbacks({});
    EXPECT_EQ(get_graphics_api_name(GraphicsApi::Vulkan), "Vulkan");
    // A value outside the enum gets the placeholder name.
    EXPECT_EQ(get_graphics_api_name(static_cast<GraphicsApi>(7)), "[Unknown graphics API]");
    // When the second callback is set, it names every API itself.
    set_callbacks({nullptr, [](GraphicsApi) { return std::string("custom"); }});
    EXPECT_EQ(get_graphics_api_name(GraphicsApi::Auto), "custom");
}

TEST(RendererContext, MissingCreateCallbackEndsTheProcess) {
    set_callbacks({});
    error_handling::set_headless(true);
    // EXPECT_EXIT runs the call in a child process and matches both the exit code and the message.
    EXPECT_EXIT(create_render_context(nullptr, {}, false), ::testing::ExitedWithCode(1),
                "The mandatory render callback `create_render_context` was not registered");
}

int config_changes = 0;

TEST(GraphicsConfigHolder, ZeroUntilInstalledThenCopiedWholeWithANotice) {
    // Read before this test sets anything, so it shows the zero-initialised config.
    GraphicsConfig initial = get_graphics_config();
    EXPECT_EQ(initial.ds_option, 0);
    EXPECT_EQ(initial.res_option, Resolution::Original);
    set_config_changed_hook([] { config_changes++; });
    GraphicsConfig config;
    config.msaa_option = Antialiasing::MSAA4X;
    set_graphics_config(config);
    // Setting an equal config still fires the hook, so two sets count 2.
    set_graphics_config(config);
    EXPECT_EQ(config_changes, 2);
    EXPECT_EQ(get_graphics_config(), config);
    set_config_changed_hook(nullptr);
}

} // namespace
} // namespace tessavarine::renderer
