// The GPU side of the RSP vertex work: screen-position modifications, the
// hidden-vertex test, world transforms, the full vertex pipeline (transform,
// fog, texture generation, lights, viewport) and smooth normals, against the
// same arithmetic on the CPU.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "hlsl/matrix.h"
#include "programs_on_device.h"
#include "vesk_programs/vesk_raster_descriptor_sets.h"
#include "vesk_programs/vesk_rsp_descriptor_sets.h"
#include "vesk_programs/vesk_shader_records.h"

namespace Vesk::test {
namespace {

using namespace sorvo;
using hlsl::float2;
using hlsl::float3;
using hlsl::float4;
using hlsl::float4x4;

template <typename T>
std::vector<T> readAs(const std::vector<uint8_t>& bytes) {
    // Trailing bytes that do not fill a whole T are dropped; for example, 34 bytes read as float4
    // give two values.
    std::vector<T> values(bytes.size() / sizeof(T));
    memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
    return values;
}

// M applied to the column vector (v, 0): the transform the normals live in.
float3 columnTransform(const float4x4& m, const float3& v) {
    // Multiplying the row vector by the transpose applies M as a column transform; w is 0, so M's
    // fourth column adds nothing.
    return hlsl::mul(float4(v, 0.0f), hlsl::transpose(m)).xyz();
}

float3 normalizeIfLong(const float3& v) {
    // A zero-length vector is returned as it is, because normalising it would divide by zero.
    return hlsl::length(v) > 0.0f ? hlsl::normalize(v) : v;
}

void expectNear(const float4& actual, const float4& expected, float tolerance, const char* what) {
    // Each component is checked on its own, so a failure names the one that is off.
    for (int k = 0; k < 4; k++) {
        EXPECT_NEAR(actual[k], expected[k], tolerance) << what << " component " << k;
    }
}

class RSPOnDevice : public ProgramsOnDevice {
protected:
    // A buffer with a texel view of the format.
    struct TexelBuffer {
        std::unique_ptr<RenderBuffer> buffer;
        std::unique_ptr<RenderBufferFormattedView> view;
    };

    template <typename T>
    TexelBuffer texels(const std::vector<T>& values, RenderFormat format) {
        TexelBuffer texel;
        texel.buffer = makeDataBuffer(values.data(), values.size() * sizeof(T));
        texel.view = texel.buffer->createBufferFormattedView(format);
        return texel;
    }

    template <typename T>
    std::unique_ptr<RenderBuffer> records(const std::vector<T>& values) {
        return makeDataBuffer(values.data(), values.size() * sizeof(T));
    }
};

TEST_F(RSPOnDevice, ModificationsSetDepthOrQuarterPixelPositions) {
    // Eight slots filled with 9, so any component or vertex the program leaves alone still reads
    // 9.
    const std::vector<float4> initial(8, float4(9.0f));
    auto screenPos = records(initial);
    // Vertex 3's depth from 65536 (1.0), then its x and y from -4 and 8 quarter
    // pixels.
    const std::vector<uint32_t> modifications = {7, 65536, 6, (0xFFFCu << 16) | 8u};
    auto source = texels(modifications, RenderFormat::R32_UINT);
    RSPModifyDescriptorSet set(device.get());
    set.get()->setBuffer(set.srcModifyPos, source.buffer.get(), 0, nullptr, source.view.get());
    RenderBufferStructuredView view{16, 0};
    set.get()->setBuffer(set.screenPos, screenPos.get(), 0, &view);
    const interop::RSPModifyCB constants{2};
    runCompute(library->rspModify, {set.get()}, &constants, 1, 1);
    const auto positions = readAs<float4>(readBuffer(screenPos.get(), initial.size() * 16));
    // Expected values: x is -4 / 4 = -1, taken from 0xFFFC read as a signed 16-bit value; y is 8 /
    // 4 = 2; depth is 65536 / 65536 = 1; w keeps its 9.
    EXPECT_EQ(positions[3], float4(-1.0f, 2.0f, 1.0f, 9.0f));
    // Vertex 2 sits next to the modified one and must stay untouched.
    EXPECT_EQ(positions[2], float4(9.0f));
}

// The vertex test agrees with the raster depth compare: a vertex is hidden only
// when it lies farther than the background, so one exactly at the background
// depth stays, as a fragment there would be drawn.
TEST_F(RSPOnDevice, AVertexIsHiddenOnlyBehindTheBackgroundDepth) {
    // The background depth of 0.5 that the cases straddle.
    auto background = makeDepthTarget(8, 8, 1, 0.5f);
    const std::vector<uint32_t> sourceIndices = {0, 1, 2, 2, 1, 3};
    auto srcFaces = records(sourceIndices);
    struct Case {
        float depth;
        bool hidden;
    };
    // The first three cases sit one float step either side of 0.5. Exactly 0.5 and the next lower
    // float stay, only the next higher float is hidden, and 0.4 is plainly in front.
    const Case cases[] = {
        {0.5f, false},
        {std::nextafter(0.5f, 0.0f), false},
        {std::nextafter(0.5f, 1.0f), true},
        {0.4f, false},
    };
    for (const Case c : cases) {
        // Vertex 1 sits on pixel (6, 2) at a resolution scale of 2.
        const std::vector<float4> positions = {float4(0.0f), float4(3.2f, 1.1f, c.depth, 1.0f)};
        // 3.2 x 2 = 6.4 and 1.1 x 2 = 2.2 truncate to pixel (6, 2).
        auto screenPos = records(positions);
        // Eight slots preset to 77. Slots 0 and 7 must keep 77, and slots 1 to 6 must receive the
        // six source indices, or all 1 when the vertex is hidden.
        auto dstFaces = records(std::vector<uint32_t>(8, 77));
        RSPVertexTestZDescriptorSet set(device.get());
        FramebufferRendererDescriptorFramebufferSet framebufferSet(device.get());
        set.get()->setBuffer(set.screenPos, screenPos.get());
        set.get()->setBuffer(set.srcFaceIndices, srcFaces.get());
        set.get()->setBuffer(set.dstFaceIndices, dstFaces.get());
        framebufferSet.get()->setTexture(framebufferSet.gBackgroundDepth, background.get(),
                                         RenderTextureLayout::SHADER_READ);
        const interop::RSPVertexTestZCB constants{{2.0f, 2.0f}, 1, 0, 1, 6};
        runCompute(library->rspVertexTestZ, {set.get(), framebufferSet.get()}, &constants, 1, 1);
        const auto indices = readAs<uint32_t>(readBuffer(dstFaces.get(), 8 * 4));
        EXPECT_EQ(indices[0], 77u);
        EXPECT_EQ(indices[7], 77u);
        for (uint32_t k = 0; k < 6; k++) {
            EXPECT_EQ(indices[1 + k], c.hidden ? 1u : sourceIndices[k])
                << "depth " << std::hexfloat << c.depth << ", index " << k;
        }
    }
}

// Row-vector convention: the last row is the translation. The upper 3x3 sends x to y, sends y to
// -2x and scales z by 1.5, so normals need the inverse transpose.
const float4x4 World = hlsl::float4x4_rows({0.0f, 1.0f, 0.0f, 0.0f}, {-2.0f, 0.0f, 0.0f, 0.0f},
                                           {0.0f, 0.0f, 1.5f, 0.0f}, {10.0f, -4.0f, 3.0f, 1.0f});
// A pure translation by (1, 2, 3), so the expected velocity reflects both the matrix change and
// the two weights.
const float4x4 PreviousWorld = hlsl::float4x4_rows({1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f},
                                                   {0.0f, 0.0f, 1.0f, 0.0f}, {1.0f, 2.0f, 3.0f, 1.0f});

TEST_F(RSPOnDevice, WorldTransformsPositionsNormalsAndVelocities) {
    // Two vertices: vertex 0 at the origin with zero velocity and normal, and vertex 1 carrying
    // the checked values.
    const std::vector<float> positions = {0, 0, 0, 1.0f, 2.0f, 3.0f};
    const std::vector<float> velocities = {0, 0, 0, 0.5f, -1.0f, 2.0f};
    // Four signed bytes per vertex; the expectation uses only the first three.
    const std::vector<int8_t> normals = {0, 0, 0, 0, 10, -20, 30, 0};
    const std::vector<uint32_t> matrixIndices = {0, 0};
    const float4x4 inverseTranspose = hlsl::transpose(hlsl::inverse(World));
    auto srcPos = texels(positions, RenderFormat::R32_FLOAT);
    auto srcVel = texels(velocities, RenderFormat::R32_FLOAT);
    auto srcNorm = texels(normals, RenderFormat::R8_SINT);
    auto srcIndices = texels(matrixIndices, RenderFormat::R32_UINT);
    auto worldMats = records(std::vector<float4x4>{World});
    auto invTWorldMats = records(std::vector<float4x4>{inverseTranspose});
    auto prevWorldMats = records(std::vector<float4x4>{PreviousWorld});
    auto dstPos = records(std::vector<float4>(2));
    auto dstNorm = records(std::vector<float4>(2));
    auto dstVel = records(std::vector<float4>(2));

    RSPWorldDescriptorSet set(device.get());
    set.get()->setBuffer(set.srcPos, srcPos.buffer.get(), 0, nullptr, srcPos.view.get());
    set.get()->setBuffer(set.srcVel, srcVel.buffer.get(), 0, nullptr, srcVel.view.get());
    set.get()->setBuffer(set.srcNorm, srcNorm.buffer.get(), 0, nullptr, srcNorm.view.get());
    set.get()->setBuffer(set.srcIndices, srcIndices.buffer.get(), 0, nullptr, srcIndices.view.get());
    set.get()->setBuffer(set.worldMats, worldMats.get());
    set.get()->setBuffer(set.invTWorldMats, invTWorldMats.get());
    set.get()->setBuffer(set.prevWorldMats, prevWorldMats.get());
    set.get()->setBuffer(set.dstPos, dstPos.get());
    set.get()->setBuffer(set.dstNorm, dstNorm.get());
    set.get()->setBuffer(set.dstVel, dstVel.get());
    const interop::RSPWorldCB constants{0, 2, 0.25f, 0.75f};
    runCompute(library->rspWorld, {set.get()}, &constants, 1, 1);

    const auto worldPos = readAs<float4>(readBuffer(dstPos.get(), 32));
    const auto worldNorm = readAs<float4>(readBuffer(dstNorm.get(), 32));
    const auto worldVel = readAs<float4>(readBuffer(dstVel.get(), 32));
    const float3 pos(1.0f, 2.0f, 3.0f);
    const float3 vel(0.5f, -1.0f, 2.0f);
    // The current position backs off by 0.25 of the velocity and the previous one by 0.75. For
    // vertex 1 the current source is (0.875, 2.25, 2.5).
    const float4 current = hlsl::mul(float4(pos - vel * 0.25f, 1.0f), World);
    const float4 previous = hlsl::mul(float4(pos - vel * 0.75f, 1.0f), PreviousWorld);
    // Bytes are not divided by 127 here, since normalisation keeps only the direction.
    const float3 normal = hlsl::normalize(hlsl::mul(float4(10.0f, -20.0f, 30.0f, 0.0f), inverseTranspose).xyz());
    expectNear(worldPos[1], current, 1e-4f, "position");
    expectNear(worldNorm[1], float4(normal, 1.0f), 1e-5f, "normal");
    expectNear(worldVel[1], current - previous, 1e-4f, "velocity");
    // A zero normal stays zero.
    EXPECT_EQ(worldNorm[0], float4(0.0f, 0.0f, 0.0f, 1.0f));
}

// Vertex 0: vertex colour, no fog, plain texture coordinates. Vertex 1: a
// directional and a point light over an ambient colour, fog, and generated
// texture coordinates.
TEST_F(RSPOnDevice, TheVertexPipelineMatchesTheCpu) {
    // The 1 in the third row's fourth column copies world z into clip w, and the last row adds -1
    // to clip z.
    const float4x4 viewProj = hlsl::float4x4_rows({1.2f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.6f, 0.0f, 0.0f},
                                                  {0.0f, 0.0f, 1.01f, 1.0f}, {0.0f, 0.0f, -1.0f, 0.0f});
    const std::vector<float> positions = {1.0f, 2.0f, 30.0f, -3.0f, 4.0f, 20.0f};
    const std::vector<float> velocities = {0.5f, 0.5f, 0.0f, 1.0f, -2.0f, 1.0f};
    const std::vector<float> tcs = {100.0f, 200.0f, 300.0f, -400.0f};
    const std::vector<float> tcVelocities = {8.0f, -8.0f, 0.0f, 0.0f};
    const std::vector<uint8_t> colors = {10, 20, 30, 40, 50, 60, 70, 80};
    const std::vector<int8_t> normals = {0, 0, 127, 0, 60, -70, 80, 0};
    const std::vector<uint32_t> zeros = {0, 0};
    // A nonzero fog index switches fog on in the expectation, which then reads fogs[0].
    const std::vector<uint32_t> fogIndices = {0, 1};
    const std::vector<uint32_t> lightIndices = {0, 0};
    // Vertex 1 gets three lights: the expectation uses light 0 as directional, light 1 as a point
    // light and light 2 as the ambient colour.
    const std::vector<uint32_t> lightCounts = {0, 3};
    // Bit 0 set on vertex 1 selects generated texture coordinates in the expectation below; vertex
    // 0 keeps plain coordinates moved by its velocity.
    const std::vector<uint32_t> lookAtIndices = {0, (0u << 2) | 2u | 1u};
    const std::vector<interop::RSPViewport> viewports = {{{160.0f, 120.0f, 0.5f}, {160.0f, 120.0f, 0.5f}}};
    const std::vector<interop::RSPFog> fogs = {{500.0f, -100.0f}};
    std::vector<interop::RSPLight> lights(3);
    lights[0].posDir = {0.3f, 0.8f, -0.5f};
    lights[0].col = {0.4f, 0.2f, 0.1f};
    lights[1].posDir = {-10.0f, 0.0f, 15.0f};
    lights[1].col = {0.2f, 0.5f, 0.3f};
    lights[1].kc = 8;
    lights[1].kl = 20;
    lights[1].kq = 3;
    lights[2].col = {0.1f, 0.1f, 0.2f};
    const std::vector<interop::RSPLookAt> lookAts = {{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.2f}}};
    // Positions and plain coordinates move back by 1 - currentWeight, which is 0.4; previousWeight
    // reaches only the constants and no expectation.
    const float previousWeight = 0.2f;
    const float currentWeight = 0.6f;

    auto srcPos = texels(positions, RenderFormat::R32_FLOAT);
    auto srcVel = texels(velocities, RenderFormat::R32_FLOAT);
    auto srcTc = texels(tcs, RenderFormat::R32_FLOAT);
    auto srcTcVel = texels(tcVelocities, RenderFormat::R32_FLOAT);
    auto srcCol = texels(colors, RenderFormat::R8_UINT);
    auto srcNorm = texels(normals, RenderFormat::R8_SINT);
    auto viewProjIndices = texels(zeros, RenderFormat::R32_UINT);
    auto worldIndices = texels(zeros, RenderFormat::R32_UINT);
    auto fog = texels(fogIndices, RenderFormat::R32_UINT);
    auto lightStart = texels(lightIndices, RenderFormat::R32_UINT);
    auto lightCount = texels(lightCounts, RenderFormat::R32_UINT);
    auto lookAt = texels(lookAtIndices, RenderFormat::R32_UINT);
    auto viewportBuffer = records(viewports);
    auto fogBuffer = records(fogs);
    auto lightBuffer = records(lights);
    auto lookAtBuffer = records(lookAts);
    auto viewProjBuffer = records(std::vector<float4x4>{viewProj});
    auto worldBuffer = records(std::vector<float4x4>{World});
    auto dstPos = records(std::vector<float4>(2));
    auto dstTc = records(std::vector<float2>(2));
    auto dstCol = records(std::vector<float4>(2));

    RSPProcessDescriptorSet set(device.get());
    RenderDescriptorSet* s = set.get();
    // The twelve texel bindings as a table, so one loop binds each buffer at offset 0 with its
    // formatted view.
    const std::pair<uint32_t, TexelBuffer*> texelBindings[] = {
        {set.srcPos, &srcPos},         {set.srcVel, &srcVel},
        {set.srcTc, &srcTc},           {set.srcTcVel, &srcTcVel},
        {set.srcCol, &srcCol},         {set.srcNorm, &srcNorm},
        {set.srcViewProjIndices, &viewProjIndices}, {set.srcWorldIndices, &worldIndices},
        {set.srcFogIndices, &fog},     {set.srcLightIndices, &lightStart},
        {set.srcLightCounts, &lightCount}, {set.srcLookAtIndices, &lookAt}};
    for (const auto& [index, texel] : texelBindings) {
        s->setBuffer(index, texel->buffer.get(), 0, nullptr, texel->view.get());
    }
    s->setBuffer(set.rspViewportVector, viewportBuffer.get());
    s->setBuffer(set.rspFogVector, fogBuffer.get());
    s->setBuffer(set.rspLightVector, lightBuffer.get());
    s->setBuffer(set.rspLookAtVector, lookAtBuffer.get());
    s->setBuffer(set.viewProjTransforms, viewProjBuffer.get());
    s->setBuffer(set.worldTransforms, worldBuffer.get());
    s->setBuffer(set.dstPos, dstPos.get());
    s->setBuffer(set.dstTc, dstTc.get());
    s->setBuffer(set.dstCol, dstCol.get());
    const interop::RSPProcessCB constants{0, 2, previousWeight, currentWeight};
    runCompute(library->rspProcess, {s}, &constants, 1, 1);
    const auto screen = readAs<float4>(readBuffer(dstPos.get(), 32));
    const auto texCoords = readAs<float2>(readBuffer(dstTc.get(), 16));
    const auto shaded = readAs<float4>(readBuffer(dstCol.get(), 32));

    for (uint32_t i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        // Normals decode from signed bytes by dividing by 127, so (0, 0, 127) is unit z.
        const float3 n = float3(normals[4 * i], normals[4 * i + 1], normals[4 * i + 2]) * (1.0f / 127.0f);
        const float3 pos(positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]);
        const float3 vel(velocities[3 * i], velocities[3 * i + 1], velocities[3 * i + 2]);
        // World and viewProj are applied together as one matrix to the position moved back along
        // its velocity.
        const float4 clip = hlsl::mul(float4(pos - vel * (1.0f - currentWeight), 1.0f), hlsl::mul(World, viewProj));
        // A zero clip w becomes 1e-06 before the divides below.
        const float w = clip.w == 0.0f ? 1e-06f : clip.w;
        float alpha = colors[4 * i + 3] / 255.0f;
        if (fogIndices[i] != 0) {
            // Clip z is clamped at 0, divided by w, scaled and offset by the fog record, divided
            // by 255, and the result clamped to [0, 1].
            alpha = std::clamp((std::max(clip.z, 0.0f) / w * fogs[0].mul + fogs[0].offset) / 255.0f, 0.0f, 1.0f);
        }
        float2 tc(tcs[2 * i], tcs[2 * i + 1]);
        if ((lookAtIndices[i] & 1) == 0) {
            tc = tc - float2(tcVelocities[2 * i], tcVelocities[2 * i + 1]) * (1.0f - currentWeight);
        } else {
            // The look-at axes go through World as directions and are normalised. The normal's
            // clamped cosine with each axis then feeds acos(-d), and each input coordinate, scaled
            // by 1/65536, multiplies that result.
            const float3 dx = normalizeIfLong(columnTransform(World, lookAts[0].x));
            const float3 dy = normalizeIfLong(columnTransform(World, lookAts[0].y));
            const float2 d(std::clamp(hlsl::dot(n, dx), -1.0f, 1.0f), std::clamp(hlsl::dot(n, dy), -1.0f, 1.0f));
            const float2 s(std::acos(-d.x) * 325.9493103f, std::acos(-d.y) * 325.9493103f);
            tc = float2(tc.x * (1.0f / 65536.0f) * s.x, tc.y * (1.0f / 65536.0f) * s.y);
        }
        float3 rgb(colors[4 * i] / 255.0f, colors[4 * i + 1] / 255.0f, colors[4 * i + 2] / 255.0f);
        if (lightCounts[i] > 0) {
            // Lighting starts from light 2's colour as the ambient term.
            float3 sum = lights[2].col;
            const float3 direction = normalizeIfLong(columnTransform(World, lights[0].posDir));
            sum = sum + lights[0].col * std::max(hlsl::dot(n, direction), 0.0f);
            const float3 worldPos = hlsl::mul(float4(pos, 1.0f), World).xyz();
            const float3 d = lights[1].posDir - worldPos;
            // z counts double inside the square, so this differs from the Euclidean length
            // whenever d.z is nonzero.
            const float dist = std::sqrt(d.x * d.x + d.y * d.y + 2.0f * d.z * d.z);
            const float3 dir = d * (1.0f / dist);
            // Attenuation from kc, kl and kq with fixed divisors; for example, kc 8 adds 8 / 16 =
            // 0.5 to the constant 0.5.
            float a = 1.0f / (0.5f + lights[1].kc / 16.0f + lights[1].kl * dist / 32768.0f +
                              lights[1].kq * dist * dist / 524288.0f);
            // Keeps the remainder after a truncated division by 1.0000009536743164.
            a = a - 1.0000009536743164f * std::trunc(a / 1.0000009536743164f);
            // The point light's direction goes through World like the look-at axes, and its cosine
            // is scaled by 4 before clamping to [0, 1].
            sum = sum + lights[1].col * std::clamp(hlsl::dot(n, columnTransform(World, dir)) * 4.0f, 0.0f, 1.0f) * a;
            // Once any light counts, the capped sum replaces the vertex colour; alpha comes from
            // the separate fog path.
            rgb = hlsl::min(sum, float3(1.0f));
        }
        // y is divided by -w, which flips its sign before the viewport scale and translate.
        const float3 ndc(clip.x / w, clip.y / -w, clip.z / w);
        const float3 onScreen(ndc.x * viewports[0].scale.x + viewports[0].translate.x,
                              ndc.y * viewports[0].scale.y + viewports[0].translate.y,
                              ndc.z * viewports[0].scale.z + viewports[0].translate.z);
        // The w expected here is the clip w after any zero replacement.
        expectNear(screen[i], float4(onScreen, w), 1e-3f, "screen position");
        EXPECT_NEAR(texCoords[i].x, tc.x, 1e-3f);
        EXPECT_NEAR(texCoords[i].y, tc.y, 1e-3f);
        expectNear(shaded[i], float4(rgb, alpha), 1e-5f, "colour");
    }
}

// Two triangles sharing an edge (same colour) with a third of another colour
// on the same corner: the shared corners average both faces' normals, the
// other colour keeps its own.
TEST_F(RSPOnDevice, SmoothNormalsAverageTheFacesMeetingAtACorner) {
    // Corners further apart than 1 unit do not count as the same corner.
    const std::vector<float4> positions = {{0, 0, 0, 1}, {4, 0, 0, 1},    {0, 4, 0, 1},   {0, 0, 4, 1},
                                           {0, 0, 0, 1}, {20, 20, 20, 1}, {20, 24, 20, 1}};
    // Vertices 0 to 3 have colour 1 and vertices 4 to 6 colour 2. Vertex 4 shares vertex 0's
    // position but not its colour.
    const std::vector<uint32_t> colors = {1, 1, 1, 1, 2, 2, 2};
    // Three triangles as index triples: (0, 1, 2), (0, 3, 1) and (4, 5, 6).
    const std::vector<uint32_t> faces = {0, 1, 2, 0, 3, 1, 4, 5, 6};
    auto srcWorldPos = records(positions);
    auto srcCol = records(colors);
    auto srcFaces = records(faces);
    auto dstNorm = records(std::vector<float4>(positions.size()));
    RSPSmoothNormalDescriptorSet set(device.get());
    set.get()->setBuffer(set.srcWorldPos, srcWorldPos.get());
    set.get()->setBuffer(set.srcCol, srcCol.get());
    set.get()->setBuffer(set.srcFaceIndices, srcFaces.get());
    set.get()->setBuffer(set.dstWorldNorm, dstNorm.get());
    // The second field receives the index count, 9.
    const interop::RSPSmoothNormalCB constants{0, uint32_t(faces.size())};
    runCompute(library->rspSmoothNormal, {set.get()}, &constants, 1, 1);
    const auto smooth = readAs<float4>(readBuffer(dstNorm.get(), positions.size() * 16));

    // Each face normal is the cross product of the two edges leaving its first corner: face 0
    // gives +z and face 1 gives +y.
    const float3 face0 = hlsl::normalize(hlsl::cross(float3(4, 0, 0), float3(0, 4, 0)));
    const float3 face1 = hlsl::normalize(hlsl::cross(float3(0, 0, 4), float3(4, 0, 0)));
    const float3 face2 = hlsl::normalize(hlsl::cross(float3(20, 20, 20), float3(20, 24, 20)));
    // Vertices 0 and 1 are in faces 0 and 1, so the expected normal is normalise(+z + +y) = (0,
    // 0.7071, 0.7071).
    expectNear(smooth[0], float4(hlsl::normalize(face0 + face1), 1.0f), 1e-5f, "shared corner");
    expectNear(smooth[1], float4(hlsl::normalize(face0 + face1), 1.0f), 1e-5f, "shared edge");
    expectNear(smooth[2], float4(face0, 1.0f), 1e-5f, "first face only");
    expectNear(smooth[3], float4(face1, 1.0f), 1e-5f, "second face only");
    // Vertex 4 sits where vertex 0 does, but its colour differs, so only face 2 counts.
    expectNear(smooth[4], float4(face2, 1.0f), 1e-5f, "other colour");
}

} // namespace
} // namespace Vesk::test
