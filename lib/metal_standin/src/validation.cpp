/*
 * Checks Metal rules that relate one object to another: a pass's attachment textures, a pipeline
 * against its pass, a scissor rectangle against the pass size, a buffer table index, a texture
 * view's pixel format, and a kernel's texture access against texture usage. Helpers collect a
 * pass's attachments that have a texture and test usage bits. Every breach goes to reportMisuse
 * with the values involved. Checks keep going after a report, so one call can report several
 * problems. Only checkViewFormat also returns a verdict.
 */
#include "validation.h"

#include <algorithm>
#include <cstdio>

#include "metal_standin/records.h"

namespace metal_standin {

namespace {

std::string number(NS::UInteger value) { return std::to_string(value); }

// Lowercase hex with a 0x prefix, e.g. usage 5 gives "0x5"; 24 characters fit the prefix, 16
// digits and the terminator.
std::string hex(NS::UInteger value) {
    char text[24];
    snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

// True only when every requested bit is set: usage 0x5 passes a test for 0x4 but not one for 0x6.
bool madeFor(const MTL::Texture* texture, NS::UInteger usage) { return (texture->usage() & usage) == usage; }

MTL::PixelFormat formatOf(const MTL::Texture* texture) {
    // An absent texture counts as PixelFormatInvalid, so a pipeline format of invalid matches an
    // attachment with no texture.
    return texture != nullptr ? texture->pixelFormat() : MTL::PixelFormatInvalid;
}

// The attachments of a pass that have a texture, each with its name in
// Metal's messages.
std::vector<std::pair<std::string, const MTL::RenderPassAttachmentSettings*>>
attachmentsOf(const MTL::RenderPassSettings& pass) {
    // Order is colour attachments by index, then depth, then stencil; "the first attachment" in
    // the checks means the first in this order.
    std::vector<std::pair<std::string, const MTL::RenderPassAttachmentSettings*>> found;
    for (size_t i = 0; i < pass.colorAttachments.size(); i++) {
        if (pass.colorAttachments[i].texture != nullptr) {
            found.emplace_back("color attachment " + number(i), &pass.colorAttachments[i]);
        }
    }
    if (pass.depthAttachment.texture != nullptr) {
        found.emplace_back("depth attachment", &pass.depthAttachment);
    }
    if (pass.stencilAttachment.texture != nullptr) {
        found.emplace_back("stencil attachment", &pass.stencilAttachment);
    }
    return found;
}

// The pixel format with sRGB encoding added or dropped; the format itself
// when it has no such variant.
MTL::PixelFormat srgbVariant(MTL::PixelFormat format) {
    // Each pair is linear then sRGB, searched in both directions.
    static const std::pair<MTL::PixelFormat, MTL::PixelFormat> variants[] = {
        {MTL::PixelFormatRGBA8Unorm, MTL::PixelFormatRGBA8Unorm_sRGB},
        {MTL::PixelFormatBGRA8Unorm, MTL::PixelFormatBGRA8Unorm_sRGB},
        {MTL::PixelFormatBC1_RGBA, MTL::PixelFormatBC1_RGBA_sRGB},
        {MTL::PixelFormatBC2_RGBA, MTL::PixelFormatBC2_RGBA_sRGB},
        {MTL::PixelFormatBC3_RGBA, MTL::PixelFormatBC3_RGBA_sRGB},
        {MTL::PixelFormatBC7_RGBAUnorm, MTL::PixelFormatBC7_RGBAUnorm_sRGB},
    };
    for (const auto& [linear, srgb] : variants) {
        if (format == linear || format == srgb) {
            // E.g. BGRA8Unorm_sRGB gives BGRA8Unorm, and BGRA8Unorm gives BGRA8Unorm_sRGB.
            return format == linear ? srgb : linear;
        }
    }
    return format;
}

} // namespace

void checkRenderPass(const MTL::RenderPassSettings& pass) {
    const auto attachments = attachmentsOf(pass);
    if (attachments.empty()) {
        reportMisuse("render pass without any attachment texture");
        // With no texture there is no sample count to compare, so the other rules are skipped.
        return;
    }
    // Every attachment is compared with the first; colour 0 at 4 samples and depth at 1 sample
    // reports the depth attachment.
    const NS::UInteger sampleCount = attachments.front().second->texture->sampleCount();
    for (const auto& [name, attachment] : attachments) {
        const MTL::Texture* texture = attachment->texture;
        if (!madeFor(texture, MTL::TextureUsageRenderTarget)) {
            reportMisuse("render pass: the texture of the " + name + " (usage " + hex(texture->usage()) +
                         ") was not made with MTLTextureUsageRenderTarget");
        }
        if (texture->sampleCount() != sampleCount) {
            reportMisuse("render pass: the " + name + " has " + number(texture->sampleCount()) +
                         " samples, the first attachment " + number(sampleCount));
        }
        // Only a multisample-resolve store needs a resolve texture.
        if (attachment->storeAction != MTL::StoreActionMultisampleResolve) {
            continue;
        }
        const MTL::Texture* resolve = attachment->resolveTexture;
        if (resolve == nullptr) {
            reportMisuse("render pass resolves the " + name + " without a resolve texture");
        } else if (!madeFor(resolve, MTL::TextureUsageRenderTarget) || resolve->sampleCount() != 1 ||
                   resolve->pixelFormat() != texture->pixelFormat()) {
            // One message covers all three resolve rules and prints each of the resolve texture's
            // values.
            reportMisuse("render pass: the resolve texture of the " + name + " (usage " + hex(resolve->usage()) + ", " +
                         number(resolve->sampleCount()) + " samples, pixel format " + number(resolve->pixelFormat()) +
                         ") is not a single-sample MTLTextureUsageRenderTarget texture of pixel format " +
                         number(texture->pixelFormat()));
        }
    }
}

void checkPipelineForPass(const char* call, const MTL::RenderPipelineSettings& pipeline,
                          const MTL::RenderPassSettings& pass) {
    auto compare = [call](const std::string& name, MTL::PixelFormat pipelineFormat, MTL::PixelFormat passFormat) {
        if (pipelineFormat != passFormat) {
            reportMisuse(std::string(call) + ": for " + name + ", the render pipeline's pixelFormat (" +
                         number(pipelineFormat) + ") does not match the framebuffer's pixelFormat (" +
                         number(passFormat) + ")");
        }
    };
    // Indexes the pipeline's colorAttachments by the pass's colour count, so the pipeline needs at
    // least as many colour entries as the pass.
    for (size_t i = 0; i < pass.colorAttachments.size(); i++) {
        compare("color attachment " + number(i), pipeline.colorAttachments[i].pixelFormat,
                formatOf(pass.colorAttachments[i].texture));
    }
    compare("depth attachment", pipeline.depthAttachmentPixelFormat, formatOf(pass.depthAttachment.texture));
    compare("stencil attachment", pipeline.stencilAttachmentPixelFormat, formatOf(pass.stencilAttachment.texture));
    const auto attachments = attachmentsOf(pass);
    // The sample count is only checked when some attachment has a texture.
    if (!attachments.empty() && pipeline.rasterSampleCount != attachments.front().second->texture->sampleCount()) {
        reportMisuse(std::string(call) + ": the render pipeline's rasterSampleCount (" +
                     number(pipeline.rasterSampleCount) + ") does not match the framebuffer's sampleCount (" +
                     number(attachments.front().second->texture->sampleCount()) + ")");
    }
}

void checkScissorRect(const MTL::ScissorRect& rect, const MTL::RenderPassSettings& pass) {
    const auto attachments = attachmentsOf(pass);
    if (attachments.empty()) {
        return;
    }
    // Starts at the largest value so that min picks the smallest attachment: an 800x600 colour
    // texture with a 1024x768 depth texture gives 800x600.
    NS::UInteger width = ~NS::UInteger(0);
    NS::UInteger height = ~NS::UInteger(0);
    for (const auto& entry : attachments) {
        width = std::min(width, entry.second->texture->width());
        height = std::min(height, entry.second->texture->height());
    }
    // E.g. x 700 and width 200 sum to 900, which is over 800 and is reported.
    if (rect.x + rect.width > width) {
        reportMisuse("setScissorRect: (rect.x(" + number(rect.x) + ") + rect.width(" + number(rect.width) + "))(" +
                     number(rect.x + rect.width) + ") must be <= render pass width(" + number(width) + ")");
    }
    if (rect.y + rect.height > height) {
        reportMisuse("setScissorRect: (rect.y(" + number(rect.y) + ") + rect.height(" + number(rect.height) + "))(" +
                     number(rect.y + rect.height) + ") must be <= render pass height(" + number(height) + ")");
    }
}

void checkBufferIndex(const char* call, NS::UInteger index) {
    // Valid indices run from 0 to BufferArgumentEntries - 1.
    if (index >= BufferArgumentEntries) {
        reportMisuse(std::string(call) + ": index(" + number(index) + ") must be < " + number(BufferArgumentEntries));
    }
}

bool checkViewFormat(const MTL::TextureSettings& texture, MTL::PixelFormat viewFormat) {
    // Accepts the same format, its sRGB twin, or any format on a texture made with PixelFormatView
    // usage. An RGBA8Unorm texture viewed as RGBA8Unorm_sRGB passes without that usage.
    if (viewFormat == texture.pixelFormat || viewFormat == srgbVariant(texture.pixelFormat) ||
        (texture.usage & MTL::TextureUsagePixelFormatView) != 0) {
        return true;
    }
    reportMisuse("newTextureView: pixel format " + number(viewFormat) + " of a texture of pixel format " +
                 number(texture.pixelFormat) + " made without MTLTextureUsagePixelFormatView (usage " +
                 hex(texture.usage) + ")");
    return false;
}

void checkKernelTextures(const MTL::Function* kernel, const std::map<NS::UInteger, const MTL::Texture*>& bound) {
    if (kernel == nullptr) {
        // With no kernel there are no declared textures to check.
        return;
    }
    for (const auto& [index, access] : kernel->textures) {
        auto found = bound.find(index);
        if (found == bound.end() || found->second == nullptr) {
            // Indices with nothing bound are skipped; only bound textures are checked.
            continue;
        }
        const MTL::Texture* texture = found->second;
        // Read-write access needs both usages, read-only needs only shader read, and write-only
        // needs only shader write.
        const bool reads = access != MTL::BindingAccessWriteOnly;
        const bool writes = access != MTL::BindingAccessReadOnly;
        if (reads && !madeFor(texture, MTL::TextureUsageShaderRead)) {
            reportMisuse("dispatchThreadgroups: the kernel reads the texture at index " + number(index) + " (usage " +
                         hex(texture->usage()) + "), made without MTLTextureUsageShaderRead");
        }
        if (writes && !madeFor(texture, MTL::TextureUsageShaderWrite)) {
            reportMisuse("dispatchThreadgroups: the kernel writes the texture at index " + number(index) + " (usage " +
                         hex(texture->usage()) + "), made without MTLTextureUsageShaderWrite");
        }
    }
}

} // namespace metal_standin
