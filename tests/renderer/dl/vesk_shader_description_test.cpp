// Shader descriptions as the raster shader cache keys them and the developer
// tools print them.

#include <gtest/gtest.h>

#include <xxhash.h>

#include "vesk_dl/vesk_shader_description.h"

namespace Vesk::test {
namespace {

// The hash covers the five words in the order ccL, ccH, omL, omH, flags. Flipping a single flag
// bit therefore yields a new key, while a copy keeps the same one.
TEST(ShaderDescription, HashIsXXH3OfTheFiveWordsSoFlagsAloneMakeADifferentShader) {
    const ShaderDescription a{0x00FFFE00, 0xFFFFF3F8, 0x00552048, 0xEF080CF0, 0x08000008};
    ShaderDescription b = a;
    b.flags ^= 1u << 29;
    const uint32_t words[5] = {a.ccL, a.ccH, a.omL, a.omH, a.flags};
    EXPECT_EQ(a.hash(), XXH3_64bits(words, sizeof(words)));
    EXPECT_NE(a.hash(), b.hash());
    EXPECT_EQ(ShaderDescription(a).hash(), a.hash());
}

TEST(ShaderDescription, TextListsOtherModeThenCombinerThenFlags) {
    struct Case {
        ShaderDescription description;
        const char* text;
    };
    // Other-mode words come first, then the combiner words. All are printed as unsigned decimals,
    // the first four with a U suffix and flags without one.
    const Case cases[] = {
        {{1, 2, 3, 4, 5}, "RenderParams rp;rp.omL = 3U;rp.omH = 4U;rp.ccL = 1U;rp.ccH = 2U;rp.flags = 5;"},
        {{}, "RenderParams rp;rp.omL = 0U;rp.omH = 0U;rp.ccL = 0U;rp.ccH = 0U;rp.flags = 0;"},
        {{0xFFFFFFFF, 0x80000000, 0, 0, 0xFFFFFFFF},
         "RenderParams rp;rp.omL = 0U;rp.omH = 0U;rp.ccL = 4294967295U;rp.ccH = 2147483648U;rp.flags = 4294967295;"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.description.toShader(), c.text);
    }
}

} // namespace
} // namespace Vesk::test
