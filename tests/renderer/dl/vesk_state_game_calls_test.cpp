// What the full sync makes of each game call: the blender analysis, the render
// flags of its shader description, its material fields and the lights the
// developer tools add.

#include "vesk_dl/vesk_render_flags.h"
#include "vesk_family_fixture.h"

using namespace Vesk;

namespace {

// Tests what the full sync builds from each game call: blender analysis results, shader render
// flags, material fields and lights added by the developer tools. The fixture loads F3D, a 320 x
// 240 scissor, a 32 x 32 tile 0 and a texel-0 combiner. rectangle() queues a textured rectangle.
// syncFlags() reads the queue cursor before fullSync, then collects the flags of each render param
// in that slot. Each test changes render state, draws, syncs and inspects the slot that was
// filled.
constexpr uint32_t ForceBlend = 0x4000;
// Cycle-type values for the high other-mode word; analyzeBlender takes the low word first and
// these as the second element.
constexpr uint32_t OneCycle = 0x000000;
constexpr uint32_t TwoCycle = 0x100000;
constexpr uint32_t Copy = 0x200000;
constexpr uint32_t Fill = 0x300000;
// Texel 0 in every selector of both cycles' adds, zero elsewhere.
constexpr uint64_t CombineTexel0 = (uint64_t(0xFFFCF279) << 32) | 0xFCFFFFFF;

// The constructor runs before every TEST_F body, so each test starts from this tile, scissor and
// combiner state unless it changes them.
struct GameCalls : test::FamilyFixture {
    GameCalls() {
        use(GBIUCode::F3D);
        setImages();
        // Scissor edges are in 10.2 fixed point, so 320 << 2 = 1280 is pixel 320.
        rdp.setScissor(0, 0, 0, 320 << 2, 240 << 2);
        rdp.setTile(0, 0, 2, 8, 0, 0, 0, 0, 5, 5, 0, 0);
        // The tile's upper corner is 31 in 10.2, so it covers texels 0..31 inclusive, matching the
        // 32-pixel rectangle at 1:1.
        rdp.setTileSize(0, 0, 0, 31 << 2, 31 << 2);
        rdp.setCombine(CombineTexel0);
    }

    // A 32 x 32 rectangle at (0, 0) with the given texel steps (s5.10).
    void rectangle(int16_t dsdx = 0x400, int16_t dtdy = 0x400) {
        // Corners are 10.2 fixed point. The default steps of 0x400 are 1.0 in s5.10, so one texel
        // per pixel.
        rdp.drawTexRect(0, 0, 32 << 2, 32 << 2, 0, 0, 0, dsdx, dtdy, false);
    }

    // The shader flags of the calls the full sync hands over.
    std::vector<uint32_t> syncFlags() {
        // The cursor is read before the sync so the slot inspected is the one this sync fills, not
        // the next one.
        const uint32_t slot = queue.cursor;
        state.fullSync();
        std::vector<uint32_t> flags;
        for (const interop::RenderParams& params : queue.slots[slot].data.renderParams) flags.push_back(params.flags);
        return flags;
    }
};

} // namespace

// Each row pairs a cycle type and a low other-mode word with the expected simple flag and
// approximation code; the case name is streamed on failure to identify the row.
TEST(BlenderAnalysis, CyclesAndApproximations) {
    const struct {
        const char* name;
        uint32_t h, l;
        bool simple;
        uint32_t approximation;
    } cases[] = {
        {"fill blends nothing", Fill, 0xFFFF4000, true, 0},
        {"copy blends nothing", Copy, 0xFFFF4000, true, 0},
        {"one cycle without forced blending computes none", OneCycle, 0x40040000, true, 0},
        {"memory colour that can overflow", OneCycle, 0x40040000 | ForceBlend, false, 0},
        {"memory colour that cannot overflow", OneCycle, 0x40000000 | ForceBlend, true, 0},
        {"passthrough (A = 0)", OneCycle, 0x4C040000 | ForceBlend, true, 0},
        {"two cycles, first passes memory through", TwoCycle, 0x00504000, false, 1},
        {"two cycles, first blends memory", TwoCycle, 0x80504000, false, 2},
        {"two cycles, first reads memory and can overflow", TwoCycle, 0x40544000, false, 0},
        {"two cycles, both passthrough", TwoCycle, 0x0F0A0000 | ForceBlend, true, 0},
        {"two cycles unforced compute the first only", TwoCycle, 0x0C080000 | 0x00500000, true, 0},
    };
    for (const auto& c : cases) {
        const BlenderAnalysis analysis = analyzeBlender({c.l, c.h});
        EXPECT_EQ(analysis.simple, c.simple) << c.name;
        EXPECT_EQ(analysis.approximation, c.approximation) << c.name;
    }
}

// upscale2D acts as a mode: 0 upscales nothing, 1 only scaled rectangles, 2 everything. The list
// can force upscaling regardless of mode.
TEST_F(GameCalls, RectangleScaleAndUpscaling) {
    constexpr uint32_t Upscale = RenderFlag::Upscale;
    const struct {
        const char* name;
        int32_t upscale2D;
        int16_t dsdx;
        bool forced;
        bool upscaled;
    } cases[] = {
        {"1:1 with scaled-only upscaling", 1, 0x400, false, false},
        {"2:1 with scaled-only upscaling", 1, 0x200, false, true},
        {"mirrored 1:1", 1, int16_t(0xFC00), false, false},
        {"all upscaled", 2, 0x400, false, true},
        {"none upscaled", 0, 0x200, false, false},
        {"forced by the list", 0, 0x400, true, true},
    };
    for (const auto& c : cases) {
        configuration.upscale = c.upscale2D;
        rdp.forceUpscale2D(c.forced);
        rectangle(c.dsdx);
        const std::vector<uint32_t> flags = syncFlags();
        ASSERT_EQ(flags.size(), 1u) << c.name;
        EXPECT_EQ((flags[0] & Upscale) != 0, c.upscaled) << c.name;
        // The force is cleared after each row so the next case does not inherit it.
        rdp.forceUpscale2D(false);
    }
}

TEST_F(GameCalls, TexturesAndFiltering) {
    // Two LOD tiles of different formats: bit 7 set, address and sampler bits clear.
    rdp.setTile(1, 2, 1, 8, 0, 0, 0, 0, 5, 5, 0, 0);
    rdp.setOtherMode(0x00010000, 0);
    state.rsp->setTexture(0, 1, 1, 0xFFFF, 0xFFFF);
    // An RSP triangle takes the texture levels; a rectangle uses one level,
    // so LOD is shown with a raw triangle of two levels.
    const float positions[12] = {0, 0, 0, 1, 10, 0, 0, 1, 0, 10, 0, 1};
    const float zeros[12] = {};
    rdp.drawTris(1, positions, zeros, zeros, 0, 1);
    // at(0) throws instead of reading past the end if the sync produced no call.
    uint32_t flags = syncFlags().at(0);
    EXPECT_NE(flags & RenderFlag::LODTilesDiffer, 0u);
    // Only the two texture-use bits may be set inside this mask; the existing comment above names
    // what the mask covers.
    EXPECT_EQ(flags & 0x07FFFE00 & ~(RenderFlag::UsesTexture0 | RenderFlag::UsesTexture1), 0u);

    // The same format on both: both textures read the first tile.
    rdp.setTile(1, 0, 2, 8, 0, 0, 2, 1, 5, 5, 0, 0);
    rdp.setTile(0, 0, 2, 8, 0, 0, 2, 1, 5, 5, 0, 0);
    rdp.setOtherMode(0x00010000, 0);
    rdp.drawTris(1, positions, zeros, zeros, 0, 1);
    flags = syncFlags().at(0);
    EXPECT_EQ(flags & RenderFlag::LODTilesDiffer, 0u);
    // Mirror (1) in S and clamp (2) in T on both textures.
    EXPECT_EQ((flags >> RenderFlag::Texture0ModeSShift) & 3, 1u);
    EXPECT_EQ((flags >> RenderFlag::Texture0ModeTShift) & 3, 2u);
    EXPECT_EQ((flags >> RenderFlag::Texture1ModeSShift) & 3, 1u);
    EXPECT_EQ((flags >> RenderFlag::Texture1ModeTShift) & 3, 2u);

    // Plain bilinear filtering: forced always, forced while bilinear, or no
    // three-point filtering.
    const struct {
        uint8_t force;
        uint32_t filter;
        bool threePoint;
        bool plain;
    } filtering[] = {
        {0, 0x2000, true, false}, {2, 0x0000, true, true}, {1, 0x2000, true, true},
        {1, 0x0000, true, false}, {0, 0x0000, false, true},
    };
    for (const auto& f : filtering) {
        rdp.forceTrueBilerp(f.force);
        rdp.setOtherMode(f.filter, 0);
        configuration.threePoint = f.threePoint;
        rectangle();
        EXPECT_EQ((syncFlags().at(0) & RenderFlag::PlainBilinear) != 0, f.plain)
            << int(f.force) << " " << f.filter << " " << f.threePoint;
    }
    // Defaults are restored so the LOD, HDR and sample checks below are not affected by the last
    // filtering row.
    rdp.forceTrueBilerp(0);
    configuration.threePoint = true;

    // Scale LOD by the configuration or the list; HDR and samples from the renderer.
    rdp.setOtherMode(0x00010000, 0);
    rdp.forceScaleLOD(true);
    services.renderer.hdr = true;
    services.renderer.samples = 4;
    // The sample count is cached in state, so it must be refreshed after changing the renderer's
    // samples, or the flags keep the old code.
    state.updateRenderFlagSampleCount();
    rectangle();
    flags = syncFlags().at(0);
    EXPECT_NE(flags & RenderFlag::ScaleLOD, 0u);
    EXPECT_NE(flags & RenderFlag::HDR, 0u);
    // Four samples give code 2 (1, 2, 4, 8 map to 0..3). Comparing the whole shifted value also
    // shows no bits sit above the code.
    EXPECT_EQ(flags >> RenderFlag::SampleCountShift, 2u);
}

TEST_F(GameCalls, DeveloperWarningsOfTilesAndBlenders) {
    configuration.developer = true;
    // Horizontal clamp with the left edge past the right.
    rdp.setTile(0, 0, 2, 8, 0, 0, 0, 2, 5, 5, 0, 0);
    // Left 40 against right 4 in 10.2 units puts the left edge past the right under the clamp set
    // just above.
    rdp.setTileSize(0, 40, 0, 4, 31 << 2);
    // The same words as the blender case "memory colour that can overflow", which is not simple,
    // so a draw-call warning follows.
    rdp.setOtherMode(OneCycle, 0x40040000 | ForceBlend);
    rectangle();
    const uint32_t slot = queue.cursor;
    state.fullSync();
    const std::vector<CommandWarning>& warnings = queue.slots[slot].warnings;
    // The tile warning is recorded before the draw-call warning.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].kind, CommandWarning::TextureTile);
    EXPECT_EQ(warnings[0].message,
              "Texture tile #0: The tile uses horizontal clamp, but the left coordinate is a higher value than the "
              "right coordinate. Only one column of pixels can be used.");
    EXPECT_EQ(warnings[1].kind, CommandWarning::DrawCall);
    EXPECT_EQ(warnings[1].message, "Unable to provide a fast rendering path for blender with non-standard behavior. "
                                   "The render mode might not be intentional.");
    // pairIndex and index place the warning at the first pair's first call.
    EXPECT_EQ(warnings[1].pairIndex, 0u);
    EXPECT_EQ(warnings[1].index, 0u);

    // Without developer mode nothing is recorded.
    configuration.developer = false;
    rectangle();
    const uint32_t next = queue.cursor;
    state.fullSync();
    EXPECT_TRUE(queue.slots[next].warnings.empty());
}

TEST_F(GameCalls, MaterialsPresetsAndLights) {
    // Setting up with the developer tools attached lets the fake tools supply presets and
    // materials to the sync.
    state.setup(services.external(&interpreter, true));
    test::FakeDeveloperTools& tools = services.tools;
    interop::PointLight preset;
    preset.position = {1, 2, 3};
    tools.presets = {preset};
    MaterialMatch material;
    material.params.enabledAttributes = (1u << 2) | (1u << 18) | (1u << 15);
    material.params.reflectionFactor = 0.75f;
    material.params.depthDecalBias = 0.5f;
    material.params.lightGroupMaskBits = 6;
    material.params.roughnessFactor = 0.9f;
    material.interpolationEnabled = 0;
    // lightScale 2 doubles the lamp's position and radius: x 10 becomes 20, radius 3 becomes 6.
    material.lightScale = 2.0f;
    material.lightPrimColorTint = 1.0f;
    interop::PointLight lamp;
    lamp.position = {10, 0, 0};
    lamp.diffuseColor = {1, 1, 1};
    lamp.attenuationRadius = 3.0f;
    material.lights = {lamp};
    tools.materials = {material};
    // The low 32 bits of the combiner the fixture loads.
    tools.materialCombiner = uint32_t(CombineTexel0);

    // Red 0x80 with tint 1.0 gives diffuse x 128/255, and green 0xFF keeps y at 1.0.
    rdp.setPrimColor(0, 0, 0x80FF00FF);
    // Decal depth: both bias fields.
    rdp.setOtherMode(OneCycle, 0x00000C30);
    rectangle();
    const uint32_t slot = queue.cursor;
    state.fullSync();
    test::FakeWorkload& work = queue.slots[slot];
    ASSERT_EQ(work.data.extraParams.size(), 1u);
    const interop::ExtraParams& params = work.data.extraParams[0];
    EXPECT_EQ(params.reflectionFactor, 0.75f);
    EXPECT_EQ(params.depthDecalBias, 0.5f);
    // depthOrderBias is not set on the material; the 0.02 comes with the decal depth mode set
    // above.
    EXPECT_EQ(params.depthOrderBias, 0.02f);
    EXPECT_EQ(params.lightGroupMaskBits, 6u);
    // The material's 0.9 roughness does not reach the extra params here.
    EXPECT_EQ(params.roughnessFactor, 0.0f);
    EXPECT_EQ(work.pairs[0].projections[0].gameCalls[0].interpolationEnabled, 0);
    EXPECT_EQ(work.pairs[0].projections[0].gameCalls[0].callDesc.extraParams.reflectionFactor, 0.75f);

    // The preset light, then the material's light scaled and tinted by the
    // primitive colour (rectangles have the identity as their model matrix).
    ASSERT_EQ(work.data.pointLights.size(), 2u);
    // The preset comes first, recognised by its z of 3.
    EXPECT_EQ(work.data.pointLights[0].position.z, 3.0f);
    const interop::PointLight& placed = work.data.pointLights[1];
    EXPECT_EQ(placed.position.x, 20.0f);
    EXPECT_FLOAT_EQ(placed.diffuseColor.x, float(0x80) / 255.0f);
    EXPECT_EQ(placed.diffuseColor.y, 1.0f);
    EXPECT_EQ(placed.attenuationRadius, 6.0f);
}

TEST_F(GameCalls, SunLightForPerspectiveScenesWhenAsked) {
    state.sunLightEnabled = true;
    putFixedMatrix(0x1000, hlsl::float4x4::identity());
    hlsl::float4x4 perspective = hlsl::float4x4::identity();
    // w taking -z with [3][3] zero makes this a perspective projection, which the sync classifies
    // as Perspective.
    perspective[2][3] = -1.0f;
    perspective[3][3] = 0.0f;
    putFixedMatrix(0x1040, perspective);
    rsp.matrix(0x1000, test::MtxLoad);
    rsp.matrix(0x1040, test::MtxLoad | test::MtxProjection);
    putViewport(0x1100, 640, 480, 511, 640, 480, 511);
    rsp.setViewport(0x1100);
    // Every vertex lies at z = -10, on the negative-z side this matrix projects.
    putVertex(0x3000, {0, 0, -10});
    putVertex(0x3010, {1, 0, -10});
    putVertex(0x3020, {0, 1, -10});
    rsp.setVertex(0x3000, 3, 0);
    rsp.drawIndexedTri(0, 1, 2);
    const uint32_t slot = queue.cursor;
    state.fullSync();
    const FramebufferPair& pair = queue.slots[slot].pairs[0];
    ASSERT_EQ(pair.projections[0].type, Projection::Type::Perspective);
    // With sunLightEnabled, the perspective projection gets exactly one point light, the estimated
    // sun.
    EXPECT_EQ(pair.projections[0].pointLightCount, 1u);
}
