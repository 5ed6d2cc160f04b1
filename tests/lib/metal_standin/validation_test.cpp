#include <functional>

#include "standin_fixture.h"

namespace metal_standin::test {
namespace {

// The function bodies do nothing; only the signatures matter, and the kernel's texture at index 1
// declares write access while the one at index 0 has no access qualifier.
const char* const Source = R"(#include <metal_stdlib>
vertex float4 vert(uint id [[vertex_id]]) { return 0; }
fragment half4 frag() { return 0; }
kernel void filter(texture2d<float> source [[texture(0)]],
                   texture2d<float, access::write> destination [[texture(1)]],
                   uint2 position [[thread_position_in_grid]]) {}
)";

// Short names for usage bits that tests OR together, as in Read | Target for a texture that is
// both sampled and rendered into.
constexpr NS::UInteger Read = MTL::TextureUsageShaderRead;
constexpr NS::UInteger Write = MTL::TextureUsageShaderWrite;
constexpr NS::UInteger Target = MTL::TextureUsageRenderTarget;

// Formats a render pipeline is built with; depth and stencil default to invalid and samples to 1,
// so a row names only what differs.
struct PipelineFormats {
    std::vector<MTL::PixelFormat> colors;
    MTL::PixelFormat depth = MTL::PixelFormatInvalid;
    MTL::PixelFormat stencil = MTL::PixelFormatInvalid;
    NS::UInteger samples = 1;
};

// Records a case into its own command buffer; each case expects the one
// misuse whose text contains `expected`, or none when it is empty.
struct Case {
    const char* expected;
    std::function<void(MTL::CommandBuffer*)> record;
};

class ValidationStandin : public StandinTest {
protected:
    void SetUp() override {
        StandinTest::SetUp();
        queue = device()->newCommandQueue();
        NS::Error* error = nullptr;
        library = device()->newLibrary(text(Source), nullptr, &error);
        // Every function below is looked up in this library, so a compile failure stops the test
        // here.
        ASSERT_NE(library, nullptr);
        vertex = library->newFunction(text("vert"));
        fragment = library->newFunction(text("frag"));
        kernel = library->newFunction(text("filter"));
    }

    void TearDown() override {
        for (NS::Object* object : made) {
            object->release();
        }
        // Released after made and in reverse order of creation, so the functions go before the
        // library they came from.
        for (NS::Object* object : std::initializer_list<NS::Object*>{kernel, fragment, vertex, library, queue}) {
            object->release();
        }
        StandinTest::TearDown();
    }

    // Makes a 2D texture, multisampled when samples exceeds 1, 32 by 16 by default, and records it
    // in made so TearDown releases it; the descriptor is released as soon as the texture exists.
    MTL::Texture* texture(MTL::PixelFormat format, NS::UInteger usage, NS::UInteger samples = 1,
                          NS::UInteger width = 32, NS::UInteger height = 16) {
        MTL::TextureDescriptor* descriptor = MTL::TextureDescriptor::alloc()->init();
        descriptor->setPixelFormat(format);
        descriptor->setWidth(width);
        descriptor->setHeight(height);
        descriptor->setSampleCount(samples);
        descriptor->setTextureType(samples > 1 ? MTL::TextureType2DMultisample : MTL::TextureType2D);
        descriptor->setUsage(static_cast<MTL::TextureUsage>(usage));
        MTL::Texture* made = device()->newTexture(descriptor);
        descriptor->release();
        this->made.push_back(made);
        return made;
    }

    // Builds a pipeline from vert and frag with the given formats; colour attachments past
    // formats.colors keep their default format, and the state is kept in made.
    MTL::RenderPipelineState* pipeline(const PipelineFormats& formats) {
        MTL::RenderPipelineDescriptor* descriptor = MTL::RenderPipelineDescriptor::alloc()->init();
        descriptor->setVertexFunction(vertex);
        descriptor->setFragmentFunction(fragment);
        for (size_t i = 0; i < formats.colors.size(); i++) {
            descriptor->colorAttachments()->object(i)->setPixelFormat(formats.colors[i]);
        }
        descriptor->setDepthAttachmentPixelFormat(formats.depth);
        descriptor->setStencilAttachmentPixelFormat(formats.stencil);
        descriptor->setRasterSampleCount(formats.samples);
        NS::Error* error = nullptr;
        MTL::RenderPipelineState* state = device()->newRenderPipelineState(descriptor, &error);
        descriptor->release();
        made.push_back(state);
        return state;
    }

    // A pass storing into the colour textures and the depth texture (with
    // its stencil when `stencil` is set).
    static MTL::RenderCommandEncoder* pass(MTL::CommandBuffer* commandBuffer,
                                           const std::vector<const MTL::Texture*>& colors,
                                           const MTL::Texture* depth = nullptr, bool stencil = false) {
        MTL::RenderPassDescriptor* descriptor = MTL::RenderPassDescriptor::renderPassDescriptor();
        for (size_t i = 0; i < colors.size(); i++) {
            descriptor->colorAttachments()->object(i)->setTexture(colors[i]);
        }
        descriptor->depthAttachment()->setTexture(depth);
        // The stencil attachment reuses the depth texture, which fits the combined depth-stencil
        // format the draw test uses.
        descriptor->stencilAttachment()->setTexture(stencil ? depth : nullptr);
        return commandBuffer->renderCommandEncoder(descriptor);
    }

    // Records each case into a new command buffer and checks what it reported; an ASSERT failure
    // returns from this method, so the remaining cases are skipped.
    void expectCases(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(*c.expected != '\0' ? c.expected : "no misuse");
            const std::vector<std::string> reported = misusesOf(queue, c.record);
            if (*c.expected == '\0') {
                // The message is streamed only when the expectation fails, so front() is read only
                // when something was reported.
                EXPECT_TRUE(reported.empty()) << reported.front();
                continue;
            }
            // Two or more reports fail as well, so each case must provoke exactly one misuse.
            ASSERT_EQ(reported.size(), 1u) << (reported.empty() ? "" : reported.front());
            EXPECT_NE(reported[0].find(c.expected), std::string::npos) << reported[0];
        }
    }

    MTL::CommandQueue* queue = nullptr;
    MTL::Library* library = nullptr;
    MTL::Function* vertex = nullptr;
    MTL::Function* fragment = nullptr;
    MTL::Function* kernel = nullptr;
    // Objects released by TearDown; the helpers push into it as they create.
    std::vector<NS::Object*> made;
};

// A draw's pipeline must be made for its pass: the pixel format of every
// colour attachment (invalid where the pass has no texture), of the depth
// and stencil attachments, and the sample count.
TEST_F(ValidationStandin, DrawsNeedAPipelineMadeForTheirPass) {
    const MTL::Texture* color = texture(MTL::PixelFormatRGBA8Unorm, Target);
    const MTL::Texture* other = texture(MTL::PixelFormatR32Float, Target);
    const MTL::Texture* depth = texture(MTL::PixelFormatDepth32Float_Stencil8, Target);
    const MTL::Texture* multisampled = texture(MTL::PixelFormatRGBA8Unorm, Target, 4);
    const MTL::PixelFormat rgba = MTL::PixelFormatRGBA8Unorm;
    const MTL::PixelFormat depthStencil = MTL::PixelFormatDepth32Float_Stencil8;
    struct Draw {
        const char* expected;
        std::vector<const MTL::Texture*> colors;
        const MTL::Texture* depth;
        PipelineFormats formats;
    };
    // Compared with the first row: row 2 changes colour 0's format, row 3's pass has a second
    // colour the pipeline lacks, row 4's pipeline has one the pass lacks, row 5 leaves depth
    // invalid while the pass has depth, row 6 leaves stencil invalid while the pass binds stencil,
    // and row 7 draws into 4 samples with a 1-sample pipeline.
    const Draw draws[] = {
        {"", {color, other}, depth, {{rgba, MTL::PixelFormatR32Float}, depthStencil, depthStencil}},
        {"for color attachment 0", {color}, nullptr, {{MTL::PixelFormatBGRA8Unorm}}},
        {"for color attachment 1", {color, other}, nullptr, {{rgba}}},
        {"for color attachment 1", {color}, nullptr, {{rgba, rgba}}},
        {"for depth attachment", {color}, depth, {{rgba}, MTL::PixelFormatInvalid, depthStencil}},
        {"for stencil attachment", {color}, depth, {{rgba}, depthStencil}},
        {"rasterSampleCount (1) does not match the framebuffer's sampleCount (4)", {multisampled}, nullptr, {{rgba}}},
    };
    std::vector<Case> cases;
    for (const Draw& draw : draws) {
        MTL::RenderPipelineState* state = pipeline(draw.formats);
        ASSERT_NE(state, nullptr);
        // The lambda keeps a reference to its row, which lives in draws until expectCases has
        // returned.
        cases.push_back({draw.expected, [&draw, state](MTL::CommandBuffer* commandBuffer) {
                             MTL::RenderCommandEncoder* encoder =
                                 pass(commandBuffer, draw.colors, draw.depth, draw.depth != nullptr);
                             encoder->setRenderPipelineState(state);
                             encoder->drawPrimitives(MTL::PrimitiveTypeTriangle, 0, 3, 1, 0);
                         }});
    }
    expectCases(cases);
}

// Scissor rectangles lie inside the smallest attachment of the pass.
TEST_F(ValidationStandin, ScissorsStayInsideThePass) {
    const MTL::Texture* color = texture(MTL::PixelFormatRGBA8Unorm, Target, 1, 32, 16);
    const MTL::Texture* depth = texture(MTL::PixelFormatDepth32Float, Target, 1, 24, 20);
    // The pass is 24 wide from depth and 16 high from colour. A zero-size rect at (24,16) touches
    // the corner and passes, and x 40 fails even with width 0. 20+5 = 25 > 24 fails, and so does
    // 8+9 = 17 > 16.
    const std::pair<const char*, MTL::ScissorRect> rects[] = {
        {"", {0, 0, 24, 16}},
        {"", {24, 16, 0, 0}},
        {"(rect.x(20) + rect.width(5))(25) must be <= render pass width(24)", {20, 0, 5, 4}},
        {"must be <= render pass width(24)", {40, 0, 0, 10}},
        {"(rect.y(8) + rect.height(9))(17) must be <= render pass height(16)", {0, 8, 4, 9}},
    };
    std::vector<Case> cases;
    for (const auto& entry : rects) {
        const MTL::ScissorRect rect = entry.second;
        // rect is copied because it is local to this iteration; color and depth are captured by
        // reference from the test body, which outlives the cases.
        cases.push_back({entry.first, [&, rect](MTL::CommandBuffer* commandBuffer) {
                             pass(commandBuffer, {color}, depth)->setScissorRect(rect);
                         }});
    }
    expectCases(cases);
}

// Each stage binds buffers at indices 0 to 30, and a vertex descriptor's
// attributes (the last one too) read from those.
TEST_F(ValidationStandin, BufferIndicesStayInsideTheArgumentTable) {
    const MTL::Texture* color = texture(MTL::PixelFormatRGBA8Unorm, Target);
    MTL::Buffer* buffer = device()->newBuffer(64, MTL::ResourceStorageModeShared);
    made.push_back(buffer);
    const uint32_t word = 0;
    // Each bind opens its own encoder on the case's command buffer, so one case makes one bind.
    auto render = [&](MTL::CommandBuffer* commandBuffer) { return pass(commandBuffer, {color}); };
    auto compute = [](MTL::CommandBuffer* commandBuffer) {
        return commandBuffer->computeCommandEncoder(MTL::DispatchTypeConcurrent);
    };
    using Bind = std::function<void(MTL::CommandBuffer*, NS::UInteger)>;
    // The first member is the call's name, which must appear in the misuse reported for index 31.
    const std::pair<const char*, Bind> binds[] = {
        {"setVertexBuffer", [&](MTL::CommandBuffer* cb, NS::UInteger i) { render(cb)->setVertexBuffer(buffer, 0, i); }},
        {"setFragmentBuffer",
         [&](MTL::CommandBuffer* cb, NS::UInteger i) { render(cb)->setFragmentBuffer(buffer, 0, i); }},
        {"setVertexBytes", [&](MTL::CommandBuffer* cb, NS::UInteger i) { render(cb)->setVertexBytes(&word, 4, i); }},
        {"setFragmentBytes",
         [&](MTL::CommandBuffer* cb, NS::UInteger i) { render(cb)->setFragmentBytes(&word, 4, i); }},
        {"setBuffer", [&](MTL::CommandBuffer* cb, NS::UInteger i) { compute(cb)->setBuffer(buffer, 0, i); }},
        {"setBytes", [&](MTL::CommandBuffer* cb, NS::UInteger i) { compute(cb)->setBytes(&word, 4, i); }},
    };
    std::vector<Case> cases;
    for (const auto& entry : binds) {
        const Bind& bind = entry.second;
        // Index 30 is the last slot and reports nothing; 31 is one past it.
        cases.push_back({"", [&bind](MTL::CommandBuffer* commandBuffer) { bind(commandBuffer, 30); }});
        cases.push_back({entry.first, [&bind](MTL::CommandBuffer* commandBuffer) { bind(commandBuffer, 31); }});
    }
    expectCases(cases);

    // An attribute reading buffer 30 builds; buffer 31 makes pipeline creation fail with an error
    // rather than a recorded misuse.
    for (const NS::UInteger index : {30, 31}) {
        SCOPED_TRACE(index);
        MTL::RenderPipelineDescriptor* descriptor = MTL::RenderPipelineDescriptor::alloc()->init();
        descriptor->setVertexFunction(vertex);
        MTL::VertexDescriptor* vertices = MTL::VertexDescriptor::vertexDescriptor();
        vertices->attributes()->object(30)->setFormat(MTL::VertexFormatFloat2);
        vertices->attributes()->object(30)->setBufferIndex(index);
        descriptor->setVertexDescriptor(vertices);
        NS::Error* error = nullptr;
        MTL::RenderPipelineState* state = device()->newRenderPipelineState(descriptor, &error);
        descriptor->release();
        // A state is kept only when one was made, since index 31 yields none.
        if (state != nullptr) made.push_back(state);
        if (index == 30) {
            ASSERT_NE(state, nullptr) << (error != nullptr ? error->localizedDescription()->utf8String() : "");
            continue;
        }
        ASSERT_EQ(state, nullptr);
        ASSERT_NE(error, nullptr);
        EXPECT_STREQ(error->localizedDescription()->utf8String(), "Vertex attribute 30: bufferIndex(31) must be < 31");
    }
}

// Render pass attachments and resolve textures are made for rendering and
// share a sample count; a kernel's textures are made for the access it
// declares.
TEST_F(ValidationStandin, TexturesAreUsedAsTheyWereMadeFor) {
    // Each texture has or lacks the one usage a case below depends on: sampled lacks render
    // target, writable lacks read, and floats differs in format from multisampled.
    const MTL::Texture* target = texture(MTL::PixelFormatRGBA8Unorm, Read | Target);
    const MTL::Texture* sampled = texture(MTL::PixelFormatRGBA8Unorm, Read);
    const MTL::Texture* depthSampled = texture(MTL::PixelFormatDepth32Float, Read);
    const MTL::Texture* multisampled = texture(MTL::PixelFormatRGBA8Unorm, Target, 4);
    const MTL::Texture* floats = texture(MTL::PixelFormatR32Float, Target);
    const MTL::Texture* writable = texture(MTL::PixelFormatRGBA8Unorm, Write);
    const MTL::Texture* readWrite = texture(MTL::PixelFormatRGBA8Unorm, Read | Write);
    MTL::ComputePipelineState* filter = device()->newComputePipelineState(kernel, nullptr);
    made.push_back(filter);
    // Reflection of the kernel's signature gives index 0 read-only and index 1 write-only, which
    // the dispatch cases rely on.
    EXPECT_EQ(kernel->textures,
              (MTL::TextureArguments{{0, MTL::BindingAccessReadOnly}, {1, MTL::BindingAccessWriteOnly}}));

    // Builds a case resolving the 4-sample colour into destination; target fits, sampled lacks
    // render-target usage and floats has another pixel format.
    auto resolve = [&](const MTL::Texture* destination) {
        return [&, destination](MTL::CommandBuffer* commandBuffer) {
            MTL::RenderPassDescriptor* descriptor = MTL::RenderPassDescriptor::renderPassDescriptor();
            descriptor->colorAttachments()->object(0)->setTexture(multisampled);
            descriptor->colorAttachments()->object(0)->setStoreAction(MTL::StoreActionMultisampleResolve);
            descriptor->colorAttachments()->object(0)->setResolveTexture(destination);
            commandBuffer->renderCommandEncoder(descriptor);
        };
    };
    // Binds source at index 0, which the kernel reads, and destination at index 1, which it
    // writes; readWrite serves both, writable cannot be read and sampled cannot be written.
    auto dispatch = [&](const MTL::Texture* source, const MTL::Texture* destination) {
        return [&, source, destination](MTL::CommandBuffer* commandBuffer) {
            MTL::ComputeCommandEncoder* encoder = commandBuffer->computeCommandEncoder(MTL::DispatchTypeConcurrent);
            encoder->setComputePipelineState(filter);
            encoder->setTexture(source, 0);
            encoder->setTexture(destination, 1);
            encoder->dispatchThreadgroups(MTL::Size::Make(1, 1, 1), MTL::Size::Make(8, 8, 1));
        };
    };
    expectCases({
        {"", [&](MTL::CommandBuffer* commandBuffer) { pass(commandBuffer, {target}); }},
        {"the texture of the color attachment 0 (usage 0x1) was not made with MTLTextureUsageRenderTarget",
         [&](MTL::CommandBuffer* commandBuffer) { pass(commandBuffer, {sampled}); }},
        {"the texture of the depth attachment",
         [&](MTL::CommandBuffer* commandBuffer) { pass(commandBuffer, {target}, depthSampled); }},
        {"the depth attachment has 1 samples, the first attachment 4",
         [&](MTL::CommandBuffer* commandBuffer) {
             // This depth texture is made inside the case with one sample, against the 4 of colour
             // 0.
             pass(commandBuffer, {multisampled}, texture(MTL::PixelFormatDepth32Float, Target));
         }},
        {"", resolve(target)},
        {"the resolve texture of the color attachment 0 (usage 0x1", resolve(sampled)},
        {"the resolve texture of the color attachment 0 (usage 0x4, 1 samples, pixel format 55)", resolve(floats)},
        {"", dispatch(readWrite, readWrite)},
        {"the kernel reads the texture at index 0", dispatch(writable, writable)},
        {"the kernel writes the texture at index 1", dispatch(sampled, sampled)},
    });
}

// A view may change the pixel format only of a texture made for such views,
// save for adding or dropping sRGB.
TEST_F(ValidationStandin, ViewsOfAnotherFormatNeedPixelFormatViewUsage) {
    MTL::Texture* plain = texture(MTL::PixelFormatRGBA8Unorm, Read);
    MTL::Texture* viewable = texture(MTL::PixelFormatRGBA8Unorm, Read | MTL::TextureUsagePixelFormatView);
    auto view = [](MTL::Texture* source, MTL::PixelFormat format) {
        return source->newTextureView(format, MTL::TextureType2D, NS::Range::Make(0, 1), NS::Range::Make(0, 1),
                                      MTL::TextureSwizzleChannels());
    };
    // A refused view comes back null and records one misuse.
    EXPECT_EQ(view(plain, MTL::PixelFormatR32Float), nullptr);
    const std::vector<std::string> reported = takeMisuses();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0].find("made without MTLTextureUsagePixelFormatView"), std::string::npos) << reported[0];
    // Allowed: plain viewed with sRGB added or with its own format, and viewable viewed as another
    // format.
    for (const auto& [source, format] :
         {std::pair{plain, MTL::PixelFormatRGBA8Unorm_sRGB}, std::pair{plain, MTL::PixelFormatRGBA8Unorm},
          std::pair{viewable, MTL::PixelFormatR32Float}}) {
        MTL::Texture* allowed = view(source, format);
        ASSERT_NE(allowed, nullptr);
        // Views are not in made, so each one is released here.
        allowed->release();
    }
}

} // namespace
} // namespace metal_standin::test
