/*
 * Draws the uikit UI through the sorvo device and keeps the UI's textures. Each frame runs start,
 * then any number of render_geometry calls, then end. Each draw appends its vertices and indices
 * to two upload buffers that start maps, binds its texture's own descriptor set and pushes the
 * combined matrix and translation. With more than one sample, draws land on an offscreen
 * multisampled target, which end resolves and composites onto the caller's framebuffer. Textures
 * are uploaded synchronously on a separate copy queue, from raw pixels or from images queued by
 * name and decoded on load.
 */
#include "morvexui/ui_render_interface.h"

#include "morvexui_shaders/ui_programs.h"
#include "ui_image_decode.h"
#include "ui_image_queue.h"

#include "sorvo/render_builders.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

namespace morvexui {

using namespace sorvo;

namespace {

// Every pipeline and both offscreen targets use this format, and the constructor's multisample
// check asks the device about it.
constexpr RenderFormat swap_chain_format = RenderFormat::B8G8R8A8_UNORM;
constexpr uint32_t vertex_size = sizeof(uikit::Vertex);
// 16 floats of matrix plus 2 of translation, at 4 bytes each: 64 + 8 = 72, which the static_assert
// below checks against PushConstants.
constexpr uint32_t push_constant_size = 72; // a 4x4 matrix and a translation

struct PushConstants {
    float matrix[16];
    float translation[2];
};
static_assert(sizeof(PushConstants) == push_constant_size);

// A stream buffer. capacity and used are in bytes, and used goes back to zero at each start.
// mapped is non-null from start to end, and also after a growth.
struct DynamicBuffer {
    std::unique_ptr<RenderBuffer> buffer;
    uint32_t capacity = 0;
    uint32_t used = 0;
    uint8_t* mapped = nullptr;
    uint32_t flags = RenderBufferFlag::NONE;
};

// Each texture owns a descriptor set that binds it; every draw of that texture uses this set as
// set 1.
struct TextureHandle {
    std::unique_ptr<RenderTexture> texture;
    std::unique_ptr<RenderDescriptorSet> set;
    bool shader_read = false; // moved to the shader-read layout in a frame's list
};

// Matrices are column-major, with element (row, column) at m[column * 4 + row]. The result is a
// times b, so b acts on a vertex first.
uikit::Matrix4f multiply(const uikit::Matrix4f& a, const uikit::Matrix4f& b) {
    uikit::Matrix4f out;
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a.m[k * 4 + row] * b.m[column * 4 + k];
            out.m[column * 4 + row] = sum;
        }
    }
    return out;
}

} // namespace

// Width counts 4-byte units, and the row size is rounded up to a multiple of 256. A width of 100
// gives 400 bytes, rounded up to 512; a width of 64 gives exactly 256.
uint32_t upload_row_pitch(uint32_t width) {
    const uint32_t row_bytes = width * 4;
    const uint32_t remainder = row_bytes % 256;
    return remainder == 0 ? row_bytes : row_bytes + (256 - remainder);
}

class RmlRenderInterface_Vesk_impl : public uikit::RenderInterface {
public:
    RmlRenderInterface_Vesk_impl(sorvo::RenderInterface* interface, RenderDevice* device, uint32_t wanted_samples);
    ~RmlRenderInterface_Vesk_impl() override;

    void start(RenderCommandList* list, int width, int height);
    void end(RenderCommandList* list, RenderFramebuffer* framebuffer);
    uint32_t samples() const { return sample_count; }

    void render_geometry(const uikit::Vertex* vertices, int vertex_count, const uint32_t* indices, int index_count,
                         uikit::TextureHandle texture, uikit::Vector2f translation) override;
    void enable_scissor_region(bool enable) override { scissor_enabled = enable; }
    void set_scissor_region(int x, int y, int width, int height) override {
        scissor_x = x;
        scissor_y = y;
        scissor_width = width;
        scissor_height = height;
    }
    void set_transform(const uikit::Matrix4f* transform) override;
    bool load_texture(uikit::TextureHandle& handle, uikit::Vector2i& dimensions, const std::string& source) override;
    bool generate_texture(uikit::TextureHandle& handle, const uint8_t* pixels, uikit::Vector2i dimensions) override;
    void release_texture(uikit::TextureHandle handle) override;

private:
    void resize_dynamic_buffer(DynamicBuffer& buffer, uint32_t size, bool map);
    // Appends bytes to a stream buffer (growing it by half again when full);
    // the offset they landed at.
    uint32_t append(DynamicBuffer& buffer, const void* data, uint32_t size);
    bool create_texture(uint64_t handle, const uint8_t* pixels, uint32_t width, uint32_t height);
    // Uploads every level of an image into a new texture (synchronously, on the copy queue).
    bool create_texture(uint64_t handle, const DecodedImage& image);
    void add_texture(uint64_t handle, std::unique_ptr<RenderTexture> texture);
    void submit_copy_and_wait();
    // premultiplied: the source colour already carries its alpha (the resolved offscreen image).
    std::unique_ptr<RenderPipeline> make_pipeline(uint32_t samples, bool premultiplied = false);

    // Neither pointer is deleted by this class.
    sorvo::RenderInterface* interface;
    RenderDevice* device;
    int scissor_x = 0, scissor_y = 0, scissor_width = 0, scissor_height = 0;
    int frame_width = 0, frame_height = 0;
    uint32_t sample_count = 1;
    // combined is projection times transform; it is recomputed whenever start or set_transform
    // changes either one.
    uikit::Matrix4f projection, transform, combined;
    // Handles 0 and 1 are the 1 by 1 white and transparent textures, made on their first draw. All
    // other handles come from next_texture_handle, which starts past these two.
    std::map<uint64_t, TextureHandle> textures;
    uint64_t next_texture_handle = 2;
    DynamicBuffer vertex_buffer, index_buffer;
    std::unique_ptr<RenderSampler> linear_sampler;
    std::unique_ptr<RenderShader> vertex_shader, pixel_shader;
    RenderDescriptorSetBuilder sampler_set_builder;
    std::unique_ptr<RenderDescriptorSet> sampler_set;
    RenderDescriptorSetBuilder texture_set_builder;
    std::unique_ptr<RenderPipelineLayout> pipeline_layout;
    std::unique_ptr<RenderPipeline> pipeline, multisample_pipeline, composite_pipeline;
    std::unique_ptr<RenderTexture> multisample_target, resolve_texture;
    std::unique_ptr<RenderFramebuffer> multisample_framebuffer;
    // The size the offscreen targets were made for; zero makes the first start create them.
    int multisample_width = 0, multisample_height = 0;
    std::unique_ptr<RenderDescriptorSet> resolve_set;
    std::unique_ptr<RenderBuffer> full_screen_triangle;
    std::unique_ptr<RenderCommandQueue> copy_queue;
    std::unique_ptr<RenderCommandList> copy_list;
    std::unique_ptr<RenderCommandFence> copy_fence;
    std::unique_ptr<RenderBuffer> upload_buffer;
    uint64_t upload_capacity = 0;
    // Set only between start and end; render_geometry draws nothing while it is null.
    RenderCommandList* current_list = nullptr;
    bool scissor_enabled = false;
    // Replaced during a frame (its earlier draws still read them): destroyed at
    // the next start, when that frame has been presented.
    std::vector<std::unique_ptr<RenderBuffer>> retired_buffers;
    std::vector<std::unique_ptr<RenderTexture>> retired_textures;
    std::vector<std::unique_ptr<RenderFramebuffer>> retired_framebuffers;
    std::vector<std::unique_ptr<RenderDescriptorSet>> retired_sets;
    // Every image dequeued so far, by name. Records stay after decoding, so the same source can be
    // loaded again.
    std::unordered_map<std::string, ImageFromBytes> images_by_name;
};

RmlRenderInterface_Vesk_impl::RmlRenderInterface_Vesk_impl(sorvo::RenderInterface* interface, RenderDevice* device,
                                                           uint32_t wanted_samples)
    : interface(interface), device(device) {
    // The device reports its supported sample counts as a mask. wanted_samples is kept only when
    // it is above one and shares a bit with that mask; otherwise drawing stays single-sampled.
    if (wanted_samples > 1 && (device->getSampleCountsSupported(swap_chain_format) & wanted_samples) != 0) {
        sample_count = wanted_samples;
    }
    vertex_buffer.flags = RenderBufferFlag::VERTEX;
    index_buffer.flags = RenderBufferFlag::INDEX;
    // Starting sizes in bytes; both buffers stay unmapped until start maps them.
    resize_dynamic_buffer(vertex_buffer, 10240, false);
    resize_dynamic_buffer(index_buffer, 4096, false);

    RenderSamplerDesc sampler_desc;
    sampler_desc.minFilter = RenderFilter::LINEAR;
    sampler_desc.magFilter = RenderFilter::LINEAR;
    sampler_desc.mipmapMode = RenderMipmapMode::LINEAR;
    sampler_desc.addressU = RenderTextureAddressMode::CLAMP;
    sampler_desc.addressV = RenderTextureAddressMode::CLAMP;
    sampler_desc.addressW = RenderTextureAddressMode::CLAMP;
    linear_sampler = device->createSampler(sampler_desc);

    // Only SPIR-V programs are built on this platform.
    const RenderShaderFormat format = interface->getCapabilities().shaderFormat;
    vertex_shader = device->createShader(InterfaceVSBlobSPIRV, InterfaceVSBlobSPIRV_size, "VSMain", format);
    pixel_shader = device->createShader(InterfacePSBlobSPIRV, InterfacePSBlobSPIRV_size, "PSMain", format);

    // The sampler is fixed into set 0 at binding 1, so a single set serves every draw.
    sampler_set_builder.begin();
    sampler_set_builder.addImmutableSampler(1, linear_sampler.get());
    sampler_set_builder.end();
    sampler_set = device->createDescriptorSet(sampler_set_builder.getDescriptorSetDesc());

    // Only the layout of set 1, a texture at binding 2; each texture, and the resolve image, gets
    // its own set of this shape.
    texture_set_builder.begin();
    texture_set_builder.addTexture(2);
    texture_set_builder.end();

    // Push constants reach the vertex stage only. The sets are added in the order 0 then 1, the
    // indices that setGraphicsDescriptorSet uses.
    RenderPipelineLayoutBuilder layout_builder;
    layout_builder.begin();
    layout_builder.addPushConstant(push_constant_size, RenderShaderStageFlag::VERTEX);
    layout_builder.addDescriptorSet(sampler_set_builder);
    layout_builder.addDescriptorSet(texture_set_builder);
    layout_builder.end();
    pipeline_layout = device->createPipelineLayout(layout_builder.getPipelineLayoutDesc());

    // The single-sample pipeline is always built. The multisampled pipeline and the premultiplied
    // composite pipeline are built only when offscreen drawing is used.
    pipeline = make_pipeline(1);
    if (sample_count > 1) {
        multisample_pipeline = make_pipeline(sample_count);
        composite_pipeline = make_pipeline(1, true);
    }

    // Same shape as a texture set: start points it at each new resolve image, and end binds it as
    // set 1.
    RenderDescriptorSetBuilder resolve_builder;
    resolve_builder.begin();
    resolve_builder.addTexture(2);
    resolve_builder.end();
    resolve_set = device->createDescriptorSet(resolve_builder.getDescriptorSetDesc());

    // The corners span x from -1 to 3 and y from 1 to -3, which covers the whole -1..1 square.
    // Over that square the texture coordinates run from 0 to 1, so one triangle draws the full
    // screen.
    const uikit::Vertex triangle[3] = {
        {{-1.0f, 1.0f}, {255, 255, 255, 255}, {0.0f, 0.0f}},
        {{-1.0f, -3.0f}, {255, 255, 255, 255}, {0.0f, 2.0f}},
        {{3.0f, 1.0f}, {255, 255, 255, 255}, {2.0f, 0.0f}},
    };
    full_screen_triangle = device->createBuffer(RenderBufferDesc::UploadBuffer(sizeof(triangle), RenderBufferFlag::VERTEX));
    std::memcpy(full_screen_triangle->map(), triangle, sizeof(triangle));
    full_screen_triangle->unmap();

    // Texture uploads go through this queue, list and fence rather than through the frame's list.
    copy_queue = device->createCommandQueue(RenderCommandListType::COPY);
    copy_list = copy_queue->createCommandList();
    copy_fence = device->createCommandFence();
}

// Only unmaps a buffer left mapped, as when the object is destroyed between start and end; the
// owned objects are released by their unique_ptrs.
RmlRenderInterface_Vesk_impl::~RmlRenderInterface_Vesk_impl() {
    if (vertex_buffer.mapped != nullptr) vertex_buffer.buffer->unmap();
    if (index_buffer.mapped != nullptr) index_buffer.buffer->unmap();
}

// Vertex layout: a two-float position at byte 0, four colour bytes at byte 8 and two-float texture
// coordinates at byte 12. For colour, the ordinary pipeline adds the source times source alpha to
// the destination times one minus source alpha, while the premultiplied pipeline adds the source
// unchanged. A colour of 1 at alpha 0.5 thus contributes 0.5 in both cases, because the
// premultiplied image already holds 0.5.
std::unique_ptr<RenderPipeline> RmlRenderInterface_Vesk_impl::make_pipeline(uint32_t samples, bool premultiplied) {
    const RenderInputSlot slot{0, vertex_size, RenderInputSlotClassification::PER_VERTEX_DATA};
    const RenderInputElement elements[3] = {
        {"POSITION", 0, 0, RenderFormat::R32G32_FLOAT, 0, 0},
        {"COLOR", 0, 1, RenderFormat::R8G8B8A8_UNORM, 0, 8},
        {"TEXCOORD", 0, 2, RenderFormat::R32G32_FLOAT, 0, 12},
    };
    RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = pipeline_layout.get();
    desc.vertexShader = vertex_shader.get();
    desc.pixelShader = pixel_shader.get();
    desc.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
    desc.cullMode = RenderCullMode::NONE;
    desc.depthEnabled = false;
    desc.depthWriteEnabled = false;
    desc.multisampling.sampleCount = samples;
    desc.renderTargetFormat[0] = swap_chain_format;
    desc.renderTargetCount = 1;
    RenderBlendDesc& blend = desc.renderTargetBlend[0];
    blend.blendEnabled = true;
    blend.srcBlend = premultiplied ? RenderBlend::ONE : RenderBlend::SRC_ALPHA;
    blend.dstBlend = RenderBlend::INV_SRC_ALPHA;
    blend.blendOp = RenderBlendOperation::ADD;
    blend.srcBlendAlpha = RenderBlend::ONE;
    blend.dstBlendAlpha = RenderBlend::INV_SRC_ALPHA;
    blend.blendOpAlpha = RenderBlendOperation::ADD;
    blend.renderTargetWriteMask = RenderColorWriteEnable::ALL;
    desc.inputSlots = &slot;
    desc.inputSlotsCount = 1;
    desc.inputElements = elements;
    desc.inputElementsCount = 3;
    return device->createGraphicsPipeline(desc);
}

// The old buffer goes to retired_buffers, since draws already recorded this frame still read it.
// The new buffer starts empty and is mapped only when asked, as append asks mid-frame.
void RmlRenderInterface_Vesk_impl::resize_dynamic_buffer(DynamicBuffer& buffer, uint32_t size, bool map) {
    if (buffer.mapped != nullptr) {
        buffer.buffer->unmap();
        buffer.mapped = nullptr;
    }
    if (buffer.buffer) retired_buffers.push_back(std::move(buffer.buffer));
    buffer.buffer = device->createBuffer(RenderBufferDesc::UploadBuffer(size, buffer.flags));
    buffer.capacity = size;
    buffer.used = 0;
    if (map) buffer.mapped = static_cast<uint8_t*>(buffer.buffer->map());
}

uint32_t RmlRenderInterface_Vesk_impl::append(DynamicBuffer& buffer, const void* data, uint32_t size) {
    // Grows to one and a half times what is needed. With 9000 bytes used and 2000 more coming, the
    // 10240-byte buffer becomes 16500 bytes, and this data lands at offset 0 of the new buffer.
    if (uint64_t(buffer.used) + size > buffer.capacity) {
        const uint64_t needed = uint64_t(buffer.used) + size;
        resize_dynamic_buffer(buffer, uint32_t(needed + needed / 2), true);
    }
    const uint32_t offset = buffer.used;
    std::memcpy(buffer.mapped + offset, data, size);
    buffer.used += size;
    return offset;
}

// Must come before the frame's draws: it records the list they go to and sets up the pipeline,
// matrix and stream buffers they use.
void RmlRenderInterface_Vesk_impl::start(RenderCommandList* list, int width, int height) {
    current_list = list;
    retired_buffers.clear();
    retired_textures.clear();
    retired_framebuffers.clear();
    retired_sets.clear();
    if (sample_count > 1) {
        // On a size change, the old targets are retired and a single-sample resolve image and a
        // multisampled target of the new size are made; resolve_set is then pointed at the new
        // resolve image.
        if (width != multisample_width || height != multisample_height) {
            if (multisample_framebuffer) retired_framebuffers.push_back(std::move(multisample_framebuffer));
            if (multisample_target) retired_textures.push_back(std::move(multisample_target));
            if (resolve_texture) retired_textures.push_back(std::move(resolve_texture));
            RenderTextureDesc desc = RenderTextureDesc::Texture2D(uint32_t(width), uint32_t(height), 1,
                                                                  swap_chain_format, RenderTextureFlag::RENDER_TARGET);
            resolve_texture = device->createTexture(desc);
            desc.multisampling.sampleCount = sample_count;
            multisample_target = device->createTexture(desc);
            const RenderTexture* attachment = multisample_target.get();
            RenderFramebufferDesc framebuffer_desc;
            framebuffer_desc.colorAttachments = &attachment;
            framebuffer_desc.colorAttachmentsCount = 1;
            multisample_framebuffer = device->createFramebuffer(framebuffer_desc);
            resolve_set->setTexture(0, resolve_texture.get(), RenderTextureLayout::SHADER_READ);
            multisample_width = width;
            multisample_height = height;
        }
        list->setPipeline(multisample_pipeline.get());
    } else {
        // With one sample no framebuffer is set here, so draws go to whatever framebuffer the
        // caller has already bound on the list.
        list->setPipeline(pipeline.get());
    }
    list->setGraphicsPipelineLayout(pipeline_layout.get());
    // Set 0, the sampler, is bound once per frame; each draw binds only set 1.
    list->setGraphicsDescriptorSet(sampler_set.get(), 0);

    frame_width = width;
    frame_height = height;
    // Pixels with the origin at the top left.
    projection = uikit::Matrix4f{};
    // With width 800 and height 600, x 0 maps to -1 and x 800 to 1, while y 0 maps to 1 and y 600
    // to -1.
    projection.m[0] = 2.0f / float(width);
    projection.m[5] = -2.0f / float(height);
    projection.m[10] = 0.0001f;
    projection.m[12] = -1.0f;
    projection.m[13] = 1.0f;
    projection.m[15] = 1.0f;
    combined = multiply(projection, transform);

    // The previous frame's data is overwritten from offset 0. end unmapped both buffers, so they
    // are mapped again here.
    vertex_buffer.used = 0;
    index_buffer.used = 0;
    if (vertex_buffer.mapped == nullptr) vertex_buffer.mapped = static_cast<uint8_t*>(vertex_buffer.buffer->map());
    if (index_buffer.mapped == nullptr) index_buffer.mapped = static_cast<uint8_t*>(index_buffer.buffer->map());

    if (sample_count > 1) {
        list->barriers(RenderBarrierStage::GRAPHICS,
                       RenderTextureBarrier{multisample_target.get(), RenderTextureLayout::COLOR_WRITE});
        list->setFramebuffer(multisample_framebuffer.get());
        // Cleared to transparent black, which is what lets end composite the result as
        // premultiplied colour.
        list->clearColor(0, RenderColor{0.0f, 0.0f, 0.0f, 0.0f});
    }
}

void RmlRenderInterface_Vesk_impl::render_geometry(const uikit::Vertex* vertices, int vertex_count,
                                                   const uint32_t* indices, int index_count,
                                                   uikit::TextureHandle texture, uikit::Vector2f translation) {
    // Nothing is drawn outside start and end, or for empty geometry.
    if (current_list == nullptr || vertex_count <= 0 || index_count <= 0) return;
    // Handle 0 gets a white pixel and handle 1 a transparent one, each made the first time it is
    // drawn.
    if (texture <= 1 && !textures.contains(texture)) {
        const uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        const uint8_t clear[4] = {0, 0, 0, 0};
        create_texture(texture, texture == 0 ? white : clear, 1, 1);
    }
    auto found = textures.find(texture);
    // A handle this interface does not hold (never made, or released) draws nothing.
    if (found == textures.end()) return;

    const uint32_t vertex_bytes = uint32_t(vertex_count) * vertex_size;
    // Indices are 32-bit, matching the R32_UINT view below.
    const uint32_t index_bytes = uint32_t(index_count) * 4;
    // Either append can move its stream to a new buffer. The returned offsets refer to the buffer
    // held afterwards, which is why the views below are built after both calls.
    const uint32_t vertex_offset = append(vertex_buffer, vertices, vertex_bytes);
    const uint32_t index_offset = append(index_buffer, indices, index_bytes);

    RenderCommandList* list = current_list;
    TextureHandle& record = found->second;
    // An upload leaves a texture in the copy-destination layout. The first draw moves it to
    // shader-read, and the flag keeps later draws from repeating the barrier.
    if (!record.shader_read) {
        list->barriers(RenderBarrierStage::GRAPHICS,
                       RenderTextureBarrier{record.texture.get(), RenderTextureLayout::SHADER_READ});
        record.shader_read = true;
    }
    list->setViewports(RenderViewport{0.0f, 0.0f, float(frame_width), float(frame_height), 0.0f, 1.0f});
    RenderRect scissor{0, 0, frame_width, frame_height};
    if (scissor_enabled) {
        // The region is clamped into the frame and kept from inverting. In an 800 by 600 frame, x
        // -10, y 50, width 100 and height 1000 give left 0, top 50, right 90 and bottom 600.
        scissor.left = std::clamp(scissor_x, 0, frame_width);
        scissor.top = std::clamp(scissor_y, 0, frame_height);
        scissor.right = std::clamp(scissor_x + scissor_width, scissor.left, frame_width);
        scissor.bottom = std::clamp(scissor_y + scissor_height, scissor.top, frame_height);
    }
    list->setScissors(scissor);
    const RenderIndexBufferView index_view{index_buffer.buffer->at(index_offset), index_bytes, RenderFormat::R32_UINT};
    list->setIndexBuffer(&index_view);
    const RenderVertexBufferView vertex_view{vertex_buffer.buffer->at(vertex_offset), vertex_bytes};
    const RenderInputSlot slot{0, vertex_size, RenderInputSlotClassification::PER_VERTEX_DATA};
    list->setVertexBuffers(0, &vertex_view, 1, &slot);
    list->setGraphicsDescriptorSet(record.set.get(), 1);
    PushConstants constants;
    std::memcpy(constants.matrix, combined.m, sizeof(constants.matrix));
    constants.translation[0] = translation.x;
    constants.translation[1] = translation.y;
    list->setGraphicsPushConstants(0, &constants, 0, push_constant_size);
    list->drawIndexedInstanced(uint32_t(index_count), 1, 0, 0, 0);
}

// A null transform resets it to a default-constructed matrix; combined is recomputed either way.
void RmlRenderInterface_Vesk_impl::set_transform(const uikit::Matrix4f* matrix) {
    transform = matrix != nullptr ? *matrix : uikit::Matrix4f{};
    combined = multiply(projection, transform);
}

// Blocks until the copy queue finishes, so the staging buffer is free for the next upload and the
// texture holds its data before its handle is handed out.
void RmlRenderInterface_Vesk_impl::submit_copy_and_wait() {
    copy_list->end();
    copy_queue->executeCommandLists(copy_list.get(), copy_fence.get());
    copy_queue->waitForCommandFence(copy_fence.get());
}

// A handle already present is left as it is, and the new texture is destroyed when this call
// returns.
void RmlRenderInterface_Vesk_impl::add_texture(uint64_t handle, std::unique_ptr<RenderTexture> texture) {
    if (textures.contains(handle)) return;
    TextureHandle record;
    record.set = device->createDescriptorSet(texture_set_builder.getDescriptorSetDesc());
    record.set->setTexture(0, texture.get(), RenderTextureLayout::SHADER_READ);
    record.texture = std::move(texture);
    textures.emplace(handle, std::move(record));
}

// Wraps width times height RGBA8 pixels, with the byte count worked out in 64 bits, as a one-level
// image and uploads it.
bool RmlRenderInterface_Vesk_impl::create_texture(uint64_t handle, const uint8_t* pixels, uint32_t width,
                                                  uint32_t height) {
    DecodedImage image;
    image.format = RenderFormat::R8G8B8A8_UNORM;
    image.bytes.assign(pixels, pixels + uint64_t(width) * height * 4);
    image.levels = {{0, width * 4, height, width, height}};
    return create_texture(handle, image);
}

bool RmlRenderInterface_Vesk_impl::create_texture(uint64_t handle, const DecodedImage& image) {
    // Level 0 sets the texture size, and the number of levels sets its mip count.
    const DecodedLevel& top = image.levels.front();
    std::unique_ptr<RenderTexture> texture = device->createTexture(
        RenderTextureDesc::Texture2D(top.width, top.height, uint32_t(image.levels.size()), image.format));
    if (texture == nullptr || !texture->isValid()) return false;
    // Each level's rows are staged at a pitch rounded up to 256 bytes.
    std::vector<uint64_t> level_offsets;
    uint64_t needed = 0;
    for (const DecodedLevel& level : image.levels) {
        level_offsets.push_back(needed);
        // Row bytes are converted to 4-byte units for upload_row_pitch. A 10-texel RGBA8 level has
        // 40-byte rows padded to 256, so its 10 rows take 2560 bytes.
        needed += uint64_t(upload_row_pitch((level.row_bytes + 3) / 4)) * level.rows;
    }
    if (upload_capacity < needed) {
        // Grown to half again what is needed. The old buffer is replaced directly because each
        // upload waits on its fence, so no copy still reads it.
        upload_capacity = needed * 3 / 2;
        upload_buffer = device->createBuffer(RenderBufferDesc::UploadBuffer(upload_capacity));
    }
    auto* mapped = static_cast<uint8_t*>(upload_buffer->map());
    for (size_t i = 0; i < image.levels.size(); ++i) {
        const DecodedLevel& level = image.levels[i];
        const uint64_t pitch = upload_row_pitch((level.row_bytes + 3) / 4);
        const uint8_t* source = image.bytes.data() + level.offset;
        uint8_t* destination = mapped + level_offsets[i];
        // One copy when the rows are already at the padded pitch; otherwise row by row into the
        // padded layout.
        if (pitch == level.row_bytes) {
            std::memcpy(destination, source, uint64_t(level.row_bytes) * level.rows);
        } else {
            for (uint32_t row = 0; row < level.rows; ++row) {
                std::memcpy(destination + row * pitch, source + uint64_t(row) * level.row_bytes, level.row_bytes);
            }
        }
    }
    upload_buffer->unmap();
    copy_list->begin();
    copy_list->barriers(RenderBarrierStage::COPY, RenderTextureBarrier{texture.get(), RenderTextureLayout::COPY_DEST});
    for (size_t i = 0; i < image.levels.size(); ++i) {
        const DecodedLevel& level = image.levels[i];
        const uint64_t pitch = upload_row_pitch((level.row_bytes + 3) / 4);
        // The footprint's row length is counted in texels. A 256-byte pitch is 64 RGBA8 texels;
        // for a format with 8-byte blocks it is 32 blocks, or 128 texels.
        const uint32_t row_texels = uint32_t(pitch / image.block_bytes * image.block_side);
        copy_list->copyTextureRegion(
            RenderTextureCopyLocation::Subresource(texture.get(), uint32_t(i)),
            RenderTextureCopyLocation::PlacedFootprint(upload_buffer.get(), image.format, level.width, level.height, 1,
                                                       row_texels, level_offsets[i]));
    }
    submit_copy_and_wait();
    add_texture(handle, std::move(texture));
    return true;
}

// An empty size gives handle 0, the white pixel, and succeeds. Otherwise the next handle is taken
// before the upload, so a failed upload still uses up its number.
bool RmlRenderInterface_Vesk_impl::generate_texture(uikit::TextureHandle& handle, const uint8_t* pixels,
                                                    uikit::Vector2i dimensions) {
    if (dimensions.x <= 0 || dimensions.y <= 0) {
        handle = 0;
        return true;
    }
    handle = next_texture_handle++;
    return create_texture(handle, pixels, uint32_t(dimensions.x), uint32_t(dimensions.y));
}

bool RmlRenderInterface_Vesk_impl::load_texture(uikit::TextureHandle& handle, uikit::Vector2i& dimensions,
                                                const std::string& source) {
    // Everything queued so far is moved into images_by_name. try_emplace keeps the first image
    // under a name and ignores later ones with the same name.
    ImageFromBytes queued;
    while (try_dequeue_render_image(queued)) images_by_name.try_emplace(queued.name, std::move(queued));
    auto found = images_by_name.find(source);
    if (found == images_by_name.end()) {
        // An unknown source still succeeds and yields handle 1, the 1 by 1 transparent texture.
        handle = 1;
        dimensions = {1, 1};
        return true;
    }
    const ImageFromBytes& record = found->second;
    DecodedImage image;
    bool decoded = false;
    if (record.kind == ImageFromBytes::Kind::File) {
        decoded = decode_image_file(record.bytes, image);
    } else if (record.kind == ImageFromBytes::Kind::Rgba32) {
        decoded = rgba_image(record.bytes, record.width, record.height, image);
    }
    // A kind other than the two, or bytes that fail to decode, fail the load.
    if (!decoded) return false;
    // Here the handle number is used up only once the upload succeeds.
    const uint64_t new_handle = next_texture_handle;
    if (!create_texture(new_handle, image)) return false;
    ++next_texture_handle;
    handle = new_handle;
    dimensions = {int(image.levels.front().width), int(image.levels.front().height)};
    return true;
}

// Handles 0 and 1 are never released, so the shared 1 by 1 textures last as long as this object.
void RmlRenderInterface_Vesk_impl::release_texture(uikit::TextureHandle handle) {
    if (handle <= 1) return;
    auto found = textures.find(handle);
    if (found == textures.end()) return;
    // A texture drawn in the frame being recorded is kept until the next start.
    retired_sets.push_back(std::move(found->second.set));
    retired_textures.push_back(std::move(found->second.texture));
    textures.erase(found);
}

void RmlRenderInterface_Vesk_impl::end(RenderCommandList* list, RenderFramebuffer* framebuffer) {
    if (sample_count > 1) {
        // The multisampled target is resolved into the single-sample image. That image is then
        // moved to shader-read and drawn as one textured triangle onto the caller's framebuffer.
        const RenderTextureBarrier to_resolve[2] = {
            {multisample_target.get(), RenderTextureLayout::RESOLVE_SOURCE},
            {resolve_texture.get(), RenderTextureLayout::RESOLVE_DEST},
        };
        list->barriers(RenderBarrierStage::COPY, nullptr, 0, to_resolve, 2);
        list->resolveTexture(resolve_texture.get(), multisample_target.get());
        list->barriers(RenderBarrierStage::GRAPHICS,
                       RenderTextureBarrier{resolve_texture.get(), RenderTextureLayout::SHADER_READ});
        list->setFramebuffer(framebuffer);
        // The offscreen image was drawn over transparent black, so its colours
        // already carry their alpha: blending them with source alpha again
        // would darken every translucent pixel twice.
        list->setPipeline(composite_pipeline.get());
        list->setGraphicsPipelineLayout(pipeline_layout.get());
        list->setGraphicsDescriptorSet(sampler_set.get(), 0);
        list->setGraphicsDescriptorSet(resolve_set.get(), 1);
        list->setViewports(RenderViewport{0.0f, 0.0f, float(frame_width), float(frame_height), 0.0f, 1.0f});
        list->setScissors(RenderRect{0, 0, frame_width, frame_height});
        const RenderVertexBufferView view{full_screen_triangle->at(0), 3 * vertex_size};
        const RenderInputSlot slot{0, vertex_size, RenderInputSlotClassification::PER_VERTEX_DATA};
        list->setVertexBuffers(0, &view, 1, &slot);
        // The triangle's positions already lie in the -1..1 range, so no projection is pushed: the
        // matrix is a default-constructed one and the translation stays zero.
        PushConstants constants{};
        const uikit::Matrix4f identity;
        std::memcpy(constants.matrix, identity.m, sizeof(constants.matrix));
        list->setGraphicsPushConstants(0, &constants, 0, push_constant_size);
        list->drawInstanced(3, 1, 0, 0);
    }
    // Unmapped at the end of each frame; start maps them again.
    if (vertex_buffer.mapped != nullptr) {
        vertex_buffer.buffer->unmap();
        vertex_buffer.mapped = nullptr;
    }
    if (index_buffer.mapped != nullptr) {
        index_buffer.buffer->unmap();
        index_buffer.mapped = nullptr;
    }
    // From here, render_geometry draws nothing until the next start.
    current_list = nullptr;
}

RmlRenderInterface_Vesk::RmlRenderInterface_Vesk() = default;
RmlRenderInterface_Vesk::~RmlRenderInterface_Vesk() = default;

// Any earlier implementation is destroyed before the new one is made. With a null interface or
// device none is made; start and end then do nothing, get_rml_interface returns null and
// sample_count reports 1.
void RmlRenderInterface_Vesk::init(sorvo::RenderInterface* interface, RenderDevice* device, uint32_t samples) {
    impl.reset();
    if (interface != nullptr && device != nullptr) {
        impl = std::make_unique<RmlRenderInterface_Vesk_impl>(interface, device, samples);
    }
}

void RmlRenderInterface_Vesk::reset() { impl.reset(); }

uikit::RenderInterface* RmlRenderInterface_Vesk::get_rml_interface() { return impl.get(); }

void RmlRenderInterface_Vesk::start(RenderCommandList* list, int width, int height) {
    if (impl) impl->start(list, width, height);
}

void RmlRenderInterface_Vesk::end(RenderCommandList* list, RenderFramebuffer* framebuffer) {
    if (impl) impl->end(list, framebuffer);
}

uint32_t RmlRenderInterface_Vesk::sample_count() const { return impl ? impl->samples() : 1; }

} // namespace morvexui
