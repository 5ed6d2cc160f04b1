// Tile copies: framebuffer areas that texture loads read, cut out of the
// render targets at the render scale, and their reinterpretations in the
// pixel size and format the texture is sampled with.

#include <algorithm>
#include <cmath>

#include "vesk_framebuffer_recording.h"
#include "vesk_programs/vesk_shader_library.h"

namespace Vesk {

using namespace sorvo;

namespace {

// Rounds up to a multiple of 32, adding in 64 bits: 33 gives 64, while 32 and 0 stay as they are.
// Tile copy textures get this size, so copies of nearby sizes can share one texture.
uint32_t roundUp32(uint32_t value) { return uint32_t((uint64_t(value) + 31) & ~uint64_t(31)); }

// Nearest with halves away from zero, within [low, MaxDimension]; NaN gives low.
uint32_t scaledCoordinate(float value, uint32_t low) {
    // Written as a negated comparison so that NaN, for which every comparison is false, takes this
    // branch too. With low 1, 0.3 gives 1.
    if (!(value >= float(low))) return low;
    // Rounds and clamps in double before the cast, so a huge float cannot overflow the conversion;
    // 2.5 gives 3 and 2.4 gives 2.
    return uint32_t(std::min<double>(std::round(double(value)), double(RenderTarget::MaxDimension)));
}

} // namespace

// Reuses the first copy not yet taken this round whose texture has the same 32-rounded size, so
// 100 by 40 looks for a 128 by 64 texture. Otherwise it adds an entry with an id one above the
// largest. A new entry's texture sizes are set only when ensureTileCopyTexture creates its
// texture.
uint64_t FramebufferManager::findTileCopyId(uint32_t width, uint32_t height) {
    const uint32_t textureWidth = roundUp32(width);
    const uint32_t textureHeight = roundUp32(height);
    uint64_t largest = 0;
    for (auto& [id, copy] : tileCopies) {
        largest = std::max(largest, id);
        // The timestamp check keeps one copy from being handed out twice before the next
        // clearUsedTileCopies.
        if (copy.usedTimestamp != usedTimestamp && copy.textureWidth == textureWidth &&
            copy.textureHeight == textureHeight) {
            copy.width = width;
            copy.height = height;
            copy.usedTimestamp = usedTimestamp;
            return id;
        }
    }
    // Ids start at 1 when the map is empty and never equal a live entry's id.
    const uint64_t id = largest + 1;
    TileCopy& copy = tileCopies[id];
    copy.id = id;
    copy.width = width;
    copy.height = height;
    copy.usedTimestamp = usedTimestamp;
    return id;
}

// Starts a new round: the change pool and reinterpretation ids are dropped, and advancing
// usedTimestamp makes every copy available to findTileCopyId again.
void FramebufferManager::clearUsedTileCopies() {
    changePool.reset();
    reinterpretationIds.clear();
    usedTimestamp++;
    // Copies nobody asked for lately go, so their number stays bounded when
    // sizes rarely repeat (at scales above 1 they seldom do).
    for (auto it = tileCopies.begin(); it != tileCopies.end();) {
        // With TileCopyUnusedFrames N, a copy last used at timestamp 10 is erased once the
        // timestamp reaches 11 + N.
        if (usedTimestamp - it->second.usedTimestamp > TileCopyUnusedFrames) {
            it = tileCopies.erase(it);
        } else {
            ++it;
        }
    }
}

// Maps the byte range [address, addressEnd) onto a pixel rectangle of fb. It fails when the range
// does not start on a pixel or leaves no rows or columns. If imageRowBytes gives 640 for a
// 320-wide image at siz 2, an address 1290 bytes past the start gives top 2, left 5 and right 320.
bool FramebufferManager::makeFramebufferTile(FramebufferRecord* fb, uint32_t address, uint32_t addressEnd,
                                             uint32_t lineWidth, uint32_t tileHeight, FramebufferTile& tile, bool) {
    const uint32_t rowBytes = fb->imageRowBytes(fb->width);
    // Bytes per pixel for siz 0 to 3 are 0, 1, 2 and 4, so siz 0 needs its own handling below.
    const uint32_t pixelBytes = (1u << fb->siz) >> 1;
    if (rowBytes == 0) return false;
    // An address before the image moves forward by whole rows, keeping its column: 256 bytes early
    // with 640-byte rows lands 384 bytes into row 0. The sum saturates at UINT32_MAX.
    if (address < fb->addressStart) {
        const uint32_t rows = (fb->addressStart - address + rowBytes - 1) / rowBytes;
        address = uint32_t(std::min<uint64_t>(uint64_t(address) + uint64_t(rows) * rowBytes, UINT32_MAX));
    }
    if (address >= addressEnd || address >= fb->addressEnd) return false;
    const uint32_t offset = address - fb->addressStart;
    // At siz 0 a pixel is smaller than a byte, so only the image start itself is accepted.
    if (pixelBytes != 0 ? (offset % pixelBytes) != 0 : offset != 0) return false;

    const uint32_t top = offset / rowBytes;
    const uint32_t inRow = offset % rowBytes;
    uint32_t left = 0;
    uint64_t right = 0;
    // Without lineWidth the tile runs to the end of the row. At siz 0 it stays 0 to 0 and fails
    // below unless lineWidth is given.
    if (pixelBytes != 0) {
        left = inRow / pixelBytes;
        right = left + (rowBytes - inRow) / pixelBytes;
    }
    if (lineWidth != 0) right = uint64_t(left) + lineWidth;

    const uint32_t touchedEnd = std::min(fb->addressEnd, addressEnd);
    // The number of image rows the requested range reaches into, rounded up and counted from the
    // image start.
    const uint32_t rowsTouched = (touchedEnd - fb->addressStart + rowBytes - 1) / rowBytes;
    uint64_t bottom;
    if (tileHeight != 0) {
        bottom = uint64_t(top) + tileHeight;
    } else {
        const uint32_t span = addressEnd - address;
        // A span shorter than a row counts as one row. A span that starts mid-row and covers
        // several rows is not a rectangle, so it is refused.
        const uint32_t rows = span < rowBytes ? 1 : span / rowBytes;
        bottom = uint64_t(top) + rows;
        if (inRow != 0 && rows > 1) return false;
    }
    right = std::min<uint64_t>(right, fb->width);
    bottom = std::min<uint64_t>({bottom, fb->height, rowsTouched});
    if (top >= bottom || left >= right) return false;

    tile = FramebufferTile();
    // The tile keeps the image start address, not the requested one; left and top place the area
    // inside the image.
    tile.address = fb->addressStart;
    tile.siz = fb->siz;
    tile.fmt = fb->fmt;
    tile.left = left;
    tile.top = top;
    tile.right = uint32_t(right);
    tile.bottom = uint32_t(bottom);
    // Without lineWidth, the line width is the clamped tile width.
    tile.lineWidth = lineWidth != 0 ? lineWidth : uint32_t(right) - left;
    tile.ditherPattern = bestDitherPattern(fb->ditherPatterns);
    return true;
}

// Packs the tile into a CreateTileCopy operation, which createTileCopySetup and then
// createTileCopyRecord carry out.
FramebufferOperation FramebufferManager::makeTileCopyTMEM(uint64_t id, const FramebufferTile& tile) {
    FramebufferOperation op;
    op.type = FramebufferOperation::Type::CreateTileCopy;
    op.createTileCopy = {tile.address, id, tile};
    return op;
}

FramebufferOperation FramebufferManager::makeTileReinterpretation(uint64_t srcId, uint8_t srcSiz, uint8_t srcFmt,
                                                                  uint64_t dstId, uint8_t dstSiz, uint8_t dstFmt,
                                                                  bool ulScaleS, bool ulScaleT, hlsl::uint2 texelShift,
                                                                  hlsl::uint2 texelMask, uint64_t tlutHash,
                                                                  uint32_t tlutFormat) {
    FramebufferOperation op;
    op.type = FramebufferOperation::Type::ReinterpretTile;
    FramebufferOperation::ReinterpretTile& r = op.reinterpretTile;
    r.srcId = srcId;
    r.srcSiz = srcSiz;
    r.srcFmt = srcFmt;
    r.dstId = dstId;
    r.dstSiz = dstSiz;
    r.dstFmt = dstFmt;
    r.ulScaleS = ulScaleS;
    r.ulScaleT = ulScaleT;
    r.texelShift[0] = texelShift.x;
    r.texelShift[1] = texelShift.y;
    r.texelMask[0] = texelMask.x;
    r.texelMask[1] = texelMask.y;
    r.tlutHash = tlutHash;
    r.tlutFormat = tlutFormat;
    return op;
}

// A texture smaller than the copy's current width or height is dropped along with its framebuffer,
// which was built on it. A new texture takes the 32-rounded size, and textureCreated makes the
// next record step put it on the discard list once.
void FramebufferManager::ensureTileCopyTexture(RenderWorker* worker, TileCopy& copy, bool usesHDR) {
    if (copy.texture != nullptr && (copy.textureWidth < copy.width || copy.textureHeight < copy.height)) {
        copy.framebuffer.reset();
        copy.texture.reset();
    }
    if (copy.texture == nullptr) {
        copy.textureWidth = roundUp32(copy.width);
        copy.textureHeight = roundUp32(copy.height);
        copy.texture = worker->device()->createTexture(RenderTextureDesc::Texture2D(
            copy.textureWidth, copy.textureHeight, 1, RenderTarget::colorBufferFormat(usesHDR),
            RenderTextureFlag::RENDER_TARGET | RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS));
        copy.texture->setName("Tile Copy #" + std::to_string(copy.id));
        copy.textureCreated = true;
    }
}

// Setup step: scales the tile rectangle and makes sure the copy has a texture and framebuffer. It
// also resizes the color target, and the depth target when the framebuffer is used as depth, to
// the scaled size. A target for which resize returns true goes into resizedTargets and is flagged
// for refill by createTileCopyRecord.
void FramebufferManager::createTileCopySetup(RenderWorker* worker, const FramebufferOperation& op, hlsl::float2 scale,
                                             RenderTargetManager& targets, std::set<RenderTarget*>* resizedTargets) {
    const FramebufferOperation::CreateTileCopy& create = op.createTileCopy;
    TileCopy& copy = tileCopies[create.id];
    copy.id = create.id;
    copy.usedTimestamp = usedTimestamp;
    Framebuffer* fb = findFramebuffer(create.address);
    // No framebuffer at that address: the record step skips this copy.
    if (fb == nullptr) {
        copy.ignore = true;
        return;
    }
    const FramebufferTile& tile = create.tile;
    copy.address = create.address;
    // At scale 2, a tile from column 10 to 110 gives left 20 and width 200. Width and height stay
    // at least 1 even for an empty tile.
    copy.left = scaledCoordinate(scale.x * float(tile.left), 0);
    copy.top = scaledCoordinate(scale.y * float(tile.top), 0);
    copy.width = scaledCoordinate(scale.x * float(tile.right - tile.left), 1);
    copy.height = scaledCoordinate(scale.y * float(tile.bottom - tile.top), 1);
    copy.ulScaleS = true;
    copy.ulScaleT = true;
    // No shift, full masks and sample scale 1 describe the copy as cut, before any
    // reinterpretation.
    copy.texelShift = {0, 0};
    copy.texelMask = {0xFFFFFFFF, 0xFFFFFFFF};
    // reinterpretTileSetup passes this offset and pattern on to its destination.
    copy.ditherOffset = {copy.left, copy.top};
    copy.ditherPattern = tile.ditherPattern;
    copy.sampleScale = 1.0f;
    copy.readColor = false;
    copy.readDepth = false;
    copy.ignore = false;
    ensureTileCopyTexture(worker, copy, targets.usesHDR);
    // Rebuilt here whenever ensureTileCopyTexture recreated the texture and reset the framebuffer.
    if (copy.framebuffer == nullptr) {
        const RenderTexture* colors[] = {copy.texture.get()};
        RenderFramebufferDesc desc;
        desc.colorAttachments = colors;
        desc.colorAttachmentsCount = 1;
        copy.framebuffer = worker->device()->createFramebuffer(desc);
    }

    uint32_t width = 0, height = 0, misalignment = 0;
    RenderTarget::computeScaledSize(fb->width, fb->height, scale, width, height, misalignment);
    RenderTarget* color =
        targets.get(RenderTargetKey(fb->addressStart, fb->width, fb->siz, Framebuffer::Type::Color), false);
    if (color->resize(worker, width, height)) {
        color->resolutionScale = scale;
        if (resizedTargets != nullptr) resizedTargets->insert(color);
        copy.readColor = true;
    }
    if (fb->usedAsDepth) {
        RenderTarget* depth =
            targets.get(RenderTargetKey(fb->addressStart, fb->width, fb->siz, Framebuffer::Type::Depth), false);
        if (depth->resize(worker, width, height)) {
            depth->resolutionScale = scale;
            if (resizedTargets != nullptr) resizedTargets->insert(depth);
            copy.readDepth = true;
        }
    }
}

// Record step: refills the targets flagged in setup and folds a last depth write into the color
// target. It then resolves that target and queues a draw of the copy's rectangle into the copy's
// texture.
void FramebufferManager::createTileCopyRecord(RenderWorker* worker, const FramebufferOperation& op,
                                              const FramebufferStorage* storage, RenderTargetManager& targets,
                                              uint32_t pairIndex, RecordingLists& lists) {
    TileCopy& copy = tileCopies[op.createTileCopy.id];
    Framebuffer* fb = findFramebuffer(op.createTileCopy.address);
    if (copy.ignore || fb == nullptr || copy.texture == nullptr) return;

    RenderTarget* color =
        targets.get(RenderTargetKey(fb->addressStart, fb->width, fb->siz, Framebuffer::Type::Color), false);
    // Clears the target and, when storage is given, reads the framebuffer's full height of that
    // type and copies it in.
    auto refill = [&](RenderTarget* target, Framebuffer::Type type, uint8_t fmt) {
        if (type == Framebuffer::Type::Depth) {
            target->clearDepthTarget(worker);
        } else {
            target->clearColorTarget(worker);
        }
        if (storage == nullptr) return;
        const FramebufferChange* change =
            fb->readChangeFromStorage(worker, *storage, changePool, type, fmt, pairIndex, 0, fb->height, *library);
        if (change != nullptr) target->copyFromChanges(worker, change, fb->width, fb->height, 0, *library);
    };
    if (copy.readColor) refill(color, Framebuffer::Type::Color, fb->fmt);
    // The last write's rectangle, with left and top clamped to 0, goes from the depth target into
    // the color target. Discarding the write keeps it from being copied again.
    if (fb->lastWriteType == Framebuffer::Type::Depth) {
        RenderTarget* depth =
            targets.get(RenderTargetKey(fb->addressStart, fb->width, fb->siz, Framebuffer::Type::Depth), false);
        // Depth data is read from storage as format 5.
        if (copy.readDepth) refill(depth, Framebuffer::Type::Depth, 5);
        const FixedRect& rect = fb->lastWriteRect;
        const int32_t left = std::max(rect.left(false), 0);
        const int32_t top = std::max(rect.top(false), 0);
        const int32_t right = rect.right(true);
        const int32_t bottom = rect.bottom(true);
        if (right > left && bottom > top) {
            color->copyFromTarget(worker, depth, uint32_t(left), uint32_t(top), uint32_t(right - left),
                                  uint32_t(bottom - top), *library);
        }
        fb->discardLastWrite();
    }
    if (color->isEmpty()) return;
    color->resolveTarget(worker, *library);
    lists.copySources.insert(color);
    // A freshly created texture goes on the discard list only on its first recorded use.
    if (copy.textureCreated) {
        lists.discards.push_back(copy.texture.get());
        copy.textureCreated = false;
    }
    // One descriptor set per target, made once; each record points it at the current resolved
    // texture.
    if (color->tileCopySet == nullptr)
        color->tileCopySet = std::make_unique<TextureCopyDescriptorSet>(worker->device());
    color->tileCopySet->get()->setTexture(color->tileCopySet->gInput, color->getResolvedTexture(),
                                          RenderTextureLayout::SHADER_READ, color->getResolvedTextureView());

    // What of the copy lies inside the target; nothing is drawn for none.
    const uint32_t right = std::min(color->width, copy.left + copy.width);
    // Example: left 600 and width 100 on a 640-wide target give right 640 and a copied width of
    // 40.
    const uint32_t bottom = std::min(color->height, copy.top + copy.height);
    if (right <= copy.left || bottom <= copy.top) return;
    CopyRecord record;
    record.destination = copy.texture.get();
    record.framebuffer = copy.framebuffer.get();
    record.set = color->tileCopySet.get();
    // The scroll is the copy's top-left in target pixels, and the scale is the size actually
    // copied.
    record.constants.uvScroll = {float(copy.left), float(copy.top)};
    record.constants.uvScale = {float(right - copy.left), float(bottom - copy.top)};
    lists.copies.push_back(record);
}

// Marks the source used; a source without a texture is ignored and the destination is left
// untouched. The destination keeps the source's bytes per row. So 320 pixels at siz 1 become 160
// at siz 2 with sample scale 2, and the reverse gives sample scale 0.5.
void FramebufferManager::reinterpretTileSetup(RenderWorker* worker, const FramebufferOperation& op, bool usesHDR) {
    const FramebufferOperation::ReinterpretTile& r = op.reinterpretTile;
    TileCopy& src = tileCopies[r.srcId];
    src.id = r.srcId;
    src.usedTimestamp = usedTimestamp;
    if (src.texture == nullptr) {
        src.ignore = true;
        return;
    }
    // Kept in 64 bits so the left shift cannot wrap before clampSide limits it to 1 through
    // MaxDimension; a width shifted down to 0 becomes 1.
    uint64_t width = src.width;
    float sampleScale = 1.0f;
    if (r.dstSiz > r.srcSiz) {
        width >>= (r.dstSiz - r.srcSiz);
        sampleScale = float(1u << (r.dstSiz - r.srcSiz));
    } else if (r.dstSiz < r.srcSiz) {
        width <<= (r.srcSiz - r.dstSiz);
        sampleScale = 1.0f / float(1u << (r.srcSiz - r.dstSiz));
    }
    const auto clampSide = [](uint64_t value) {
        return uint32_t(std::clamp<uint64_t>(value, 1, RenderTarget::MaxDimension));
    };
    TileCopy& dst = tileCopies[r.dstId];
    dst.id = r.dstId;
    dst.usedTimestamp = usedTimestamp;
    dst.ulScaleS = r.ulScaleS != 0;
    dst.ulScaleT = r.ulScaleT != 0;
    dst.texelShift = {r.texelShift[0], r.texelShift[1]};
    dst.texelMask = {r.texelMask[0], r.texelMask[1]};
    dst.width = clampSide(width);
    dst.height = clampSide(src.height);
    dst.sampleScale = sampleScale;
    dst.ditherOffset = src.ditherOffset;
    dst.ditherPattern = src.ditherPattern;
    dst.ignore = false;
    src.ignore = false;
    ensureTileCopyTexture(worker, dst, usesHDR);
}

// Skipped when the source is ignored or either texture is missing. Each reinterpretation takes the
// next descriptor set by reinterpretSetCount, growing the list by one when needed. The source is
// bound as input and the destination as output in GENERAL layout.
void FramebufferManager::reinterpretTileRecord(RenderWorker* worker, const FramebufferOperation& op,
                                               TextureCacheServices* cache, uint64_t frameIndex,
                                               RecordingLists& lists) {
    const FramebufferOperation::ReinterpretTile& r = op.reinterpretTile;
    TileCopy& src = tileCopies[r.srcId];
    TileCopy& dst = tileCopies[r.dstId];
    if (src.ignore || src.texture == nullptr || dst.texture == nullptr) return;
    if (dst.textureCreated) {
        lists.discards.push_back(dst.texture.get());
        dst.textureCreated = false;
    }
    RenderDevice* device = worker->device();
    if (reinterpretSets.size() <= reinterpretSetCount) reinterpretSets.resize(reinterpretSetCount + 1);
    std::unique_ptr<ReinterpretDescriptorSet>& set = reinterpretSets[reinterpretSetCount++];
    if (set == nullptr) set = std::make_unique<ReinterpretDescriptorSet>(device);
    set->get()->setTexture(set->gInputColor, src.texture.get(), RenderTextureLayout::SHADER_READ);
    set->get()->setTexture(set->gOutput, dst.texture.get(), RenderTextureLayout::GENERAL);

    // A palette the cache does not hold reads the dummy too, never whatever
    // the set held before.
    RenderTexture* palette = nullptr;
    uint32_t index = 0;
    if (r.tlutHash != 0 && cache != nullptr && cache->useTexture(r.tlutHash, frameIndex, index)) {
        palette = cache->textureEntry(index).tmem;
    }
    if (palette == nullptr) {
        // Made once as a 1D texture of 4 R8_UINT texels, with a barrier moving it to SHADER_READ
        // for compute.
        if (dummyTLUT == nullptr) {
            RenderTextureDesc desc = RenderTextureDesc::Texture2D(4, 1, 1, RenderFormat::R8_UINT);
            desc.dimension = RenderTextureDimension::TEXTURE_1D;
            dummyTLUT = device->createTexture(desc);
            dummyTLUT->setName("Framebuffer Manager Dummy TLUT");
            worker->commandList()->barriers(RenderBarrierStage::COMPUTE,
                                            RenderTextureBarrier{dummyTLUT.get(), RenderTextureLayout::SHADER_READ});
        }
        palette = dummyTLUT.get();
    }
    set->get()->setTexture(set->gInputTLUT, palette, RenderTextureLayout::SHADER_READ);

    ReinterpretRecord record;
    record.destination = dst.texture.get();
    record.set = set.get();
    interop::FbReinterpretCB& c = record.constants;
    c.resolution = {dst.width, dst.height};
    c.sampleScale = dst.sampleScale;
    c.srcSiz = r.srcSiz;
    c.srcFmt = r.srcFmt;
    c.dstSiz = r.dstSiz;
    c.dstFmt = r.dstFmt;
    // Shifted by one so that 0 means no palette.
    c.tlutFormat = r.tlutHash != 0 ? r.tlutFormat + 1 : 0;
    c.ditherPattern = dst.ditherPattern;
    // The seed changes with writeTimestamp and differs between destinations.
    c.ditherRandomSeed = uint32_t(writeTimestamp) + uint32_t(r.dstId);
    c.ditherOffset = dst.ditherOffset;
    c.usesHDR = library->usesHDR ? 1 : 0;
    lists.reinterpretations.push_back(record);
}

} // namespace Vesk
