#pragma once
// The emulated raster unit: every piece of RDP state a command can set, the
// renderer's extended state for rectangles and scissors, a software copy of
// TMEM, the raw command lengths with the buffer for a raw command split across
// two submissions, and scratch space for raw triangles. It does not draw by
// itself: setters store their value and mark the draw attribute that depends
// on it, and the frame state copies values into the next draw call. TMEM
// loads and rectangles and triangles are operations of the same object.

#include <array>
#include <cstdint>
#include <vector>

#include "hlsl/vector.h"
#include "vesk_base/vesk_fixed_rect.h"
#include "vesk_dl/vesk_framebuffer_services.h"
#include "vesk_dl/vesk_rdp_records.h"

namespace Vesk {

struct DisplayList;
struct GBI;
class State;

// A small stack of state values: the current value is the entry at size - 1.
// Pushes beyond the depth and pops below one entry are ignored.
template <typename T, uint32_t Depth>
struct StateStack {
    T entries[Depth] = {};
    int32_t size = 1;

    T& top() { return entries[size - 1]; }
    const T& top() const { return entries[size - 1]; }
    // Copies the top one level up; false when the stack is full.
    bool push() {
        if (size >= int32_t(Depth)) return false;
        entries[size] = entries[size - 1];
        size++;
        return true;
    }
    // False when only one entry is left.
    bool pop() {
        if (size <= 1) return false;
        size--;
        return true;
    }
};

// Used on the Gfx Thread only, like the frame state that owns it.
class RDP {
public:
    static constexpr uint32_t StackDepth = 16;
    static constexpr uint32_t TMEMBytes = 4096;
    // Longer than the longest raw command (a triangle of 22 words).
    static constexpr uint32_t PartialCommandBytes = 256;
    // Origins of 0x800 and above anchor nothing.
    static constexpr uint16_t NoOrigin = 0x0800;

    struct ColorImage {
        uint32_t address = 0;
        uint8_t fmt = 0;
        uint8_t siz = 0;
        uint16_t width = 0;
        // Set on a change and when the current pair is submitted; cleared when
        // a new pair opens.
        bool changed = false;
    };

    struct DepthImage {
        uint32_t address = 0;
        bool changed = false;
    };

    struct PrimColor {
        hlsl::float4 color;
        // LOD fraction and minimum level, pushed and popped with the colour.
        hlsl::float2 lod;
    };

    struct Scissor {
        // 10.2 fixed point, after alignment.
        FixedRect rect;
        // Interlace mode (2 bits of the command).
        uint8_t mode = 0;
        uint16_t leftOrigin = 0;
        uint16_t rightOrigin = 0;
    };

    // vesk_rdp.cpp
    explicit RDP(State* state);
    // Binds the interpreter's RDP-only family for raw streams.
    void setGBI();
    // Stacks back to one entry of zeros, the full-screen scissor, no partial
    // command and the extended defaults; images, tiles and TMEM stay.
    void reset();
    void clearExtended();
    // Forgets a partly received raw command.
    void resetPartialCommand();

    void setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address);
    void setDepthImage(uint32_t address);
    void setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address);
    // Low 32 bits to L, high 32 bits to H.
    void setCombine(uint64_t combine);
    void setTile(uint8_t tile, uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmem, uint8_t palette, uint8_t cmt,
                 uint8_t cms, uint8_t maskt, uint8_t masks, uint8_t shiftt, uint8_t shifts);
    void setTileSize(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    void setTileReplacementHash(uint8_t tile, uint64_t hash);
    void clearTileReplacementHash(uint8_t tile);
    void setEnvColor(uint32_t rgba);
    void setPrimColor(uint8_t lodFrac, uint8_t minLevel, uint32_t rgba);
    void setBlendColor(uint32_t rgba);
    void setFogColor(uint32_t rgba);
    void setFillColor(uint32_t color);
    void setOtherMode(uint32_t h, uint32_t l);
    void setPrimDepth(uint16_t z, uint16_t dz);
    void setScissor(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry);
    void setScissor(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, const ExtendedAlignment& align);
    void setConvert(int32_t k0, int32_t k1, int32_t k2, int32_t k3, int32_t k4, int32_t k5);
    // Key widths are accepted and ignored.
    void setKeyR(uint32_t center, uint32_t scale, uint32_t width);
    void setKeyGB(uint32_t centerG, uint32_t scaleG, uint32_t widthG, uint32_t centerB, uint32_t scaleB,
                  uint32_t widthB);
    void setRectAlign(const ExtendedAlignment& align) { rectAlign = align; }
    void setScissorAlign(const ExtendedAlignment& align) { scissorAlign = align; }
    void setRectAspect(uint8_t aspect) { rectAspect = aspect; }
    void setScissorAspect(uint8_t aspect) { scissorAspect = aspect; }
    void forceUpscale2D(bool force);
    void forceTrueBilerp(uint8_t mode);
    void forceScaleLOD(bool force);

    // A push marks nothing (the value in force is unchanged); an effective pop
    // marks the stack's attribute.
    void pushCombine() { combineStack.push(); }
    void pushEnvColor() { envColorStack.push(); }
    void pushPrimColor() { primColorStack.push(); }
    void pushBlendColor() { blendColorStack.push(); }
    void pushFogColor() { fogColorStack.push(); }
    void pushFillColor() { fillColorStack.push(); }
    void pushScissor() { scissorStack.push(); }
    void popCombine();
    void popEnvColor();
    void popPrimColor();
    void popBlendColor();
    void popFogColor();
    void popFillColor();
    void popScissor();

    // 31 bits for an extended-RDRAM address (bit 31 set while the frame
    // state's switch is on), else the 24-bit RDRAM window.
    uint32_t maskAddress(uint32_t address) const;
    // x plus origin x color width / 256 when the origin anchors anything.
    int32_t movedFromOrigin(int32_t x, uint16_t origin) const;
    // Opens a new framebuffer pair when an image changed or the workload has
    // none yet.
    void checkFramebufferPair();
    // Ends the current pair when a load reads from its drawn color or depth rows.
    void checkImageOverlap(uint32_t addressStart, uint32_t addressEnd);
    // Records TMEM regions loaded from framebuffer memory and, for tiles, the
    // tile copy that serves them.
    void checkFramebufferOverlap(uint32_t tmemStart, uint32_t tmemWords, uint32_t tmemMask, uint32_t addressStart,
                                 uint32_t addressEnd, uint32_t lineWidth, uint32_t tileRows, bool rgba32,
                                 bool makeTile);

    // vesk_rdp_tmem.cpp
    // The load commands record the load in the workload; TMEM is written when
    // the full sync replays the recorded loads (the write forms below).
    void loadTile(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    void loadBlock(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t dxt);
    void loadTLUT(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    // check true: the framebuffer checks of a load arriving; false: the replay
    // into `tmem`.
    void loadTileOperation(const LoadTile& tile, const LoadTexture& texture, bool check);
    void loadBlockOperation(const LoadTile& tile, const LoadTexture& texture, bool check);
    void loadTLUTOperation(const LoadTile& tile, const LoadTexture& texture, bool check);
    // Whether the texels such a tile load would read can come from a
    // framebuffer tile copy.
    bool loadTileCopyCheck(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    // The replacement hash of such a load, and whether a texture pack holds it.
    bool loadTileReplacementCheck(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt, uint8_t siz,
                                  uint8_t fmt, uint16_t load, uint16_t palette, uint64_t& hash);

    // vesk_rdp_draw.cpp
    void fillRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry);
    void fillRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, const ExtendedAlignment& align);
    void drawTexRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s, int16_t t,
                     int16_t dsdx, int16_t dtdy, bool flip);
    void drawTexRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s, int16_t t,
                     int16_t dsdx, int16_t dtdy, bool flip, const ExtendedAlignment& align);
    void drawRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, int16_t s, int16_t t, int16_t dsdx,
                  int16_t dtdy, bool flip);
    void drawRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, int16_t s, int16_t t, int16_t dsdx,
                  int16_t dtdy, bool flip, const ExtendedAlignment& align);
    // Screen-space triangles: 4 position, 2 texture-coordinate and 4 colour
    // floats per vertex, three vertices each.
    void drawTris(uint32_t triCount, const float* positions, const float* texcoords, const float* colors, uint8_t tile,
                  uint8_t levels);
    // Widens the texture-coordinate range of every tile of the open draw call.
    void updateCallTexcoords(float s, float t);

    uint8_t tmem[TMEMBytes] = {};
    LoadTexture texture;
    LoadTile tiles[8];
    // Per tile, the replacement hash the S2DEX background path attached (0 = none).
    uint64_t tileReplacementHashes[8] = {};
    ColorImage colorImage;
    DepthImage depthImage;
    ExtendedAlignment rectAlign;
    ExtendedAlignment scissorAlign;
    uint8_t rectAspect = 0;
    uint8_t scissorAspect = 0;
    // Bit 0 force upscale 2D, bits 1-2 force true bilinear filtering, bit 3
    // force scale LOD.
    uint8_t extendedFlags = 0;
    // Per TMEM word address, the load the full sync replayed there last.
    std::vector<LoadOperation> tmemLoadOperations = std::vector<LoadOperation>(512);
    GBI* gbi = nullptr;
    // Length in 64-bit words of each raw command, by opcode.
    uint8_t commandLengths[256];
    State* state;
    interop::OtherMode otherMode;
    StateStack<interop::ColorCombiner, StackDepth> combineStack;
    StateStack<hlsl::float4, StackDepth> envColorStack;
    StateStack<PrimColor, StackDepth> primColorStack;
    // Z and delta Z; set by command, never stacked.
    hlsl::float2 primDepth;
    StateStack<hlsl::float4, StackDepth> blendColorStack;
    StateStack<hlsl::float4, StackDepth> fogColorStack;
    // The fill colour word exactly as the command carried it.
    StateStack<uint32_t, StackDepth> fillColorStack;
    StateStack<Scissor, StackDepth> scissorStack;
    // YUV conversion K0 to K5 as carried (9 bits each, not sign-extended).
    int32_t convertK[6] = {};
    hlsl::float3 keyCenter;
    hlsl::float3 keyScale;
    uint32_t partialCommandSize = 0;
    uint32_t partialCommandMissing = 0;
    alignas(8) uint8_t partialCommand[PartialCommandBytes] = {};
    // Scratch of the raw triangle decoder.
    std::vector<DisplayList*> triPointers;
    std::vector<hlsl::float4> triPositions;
    std::vector<hlsl::float4> triColors;
    std::vector<hlsl::float2> triTexcoords;
    // Filled by the framebuffer manager when a load inserts TMEM regions.
    std::vector<TMEMRegionPosition> tmemRegionIterators;

private:
    // vesk_rdp.cpp
    void mark(DrawAttribute attribute);
    // vesk_rdp_tmem.cpp
    void recordLoad(LoadOperation::Type type, uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    // Copies one 8-byte RDRAM word into TMEM at dst, trading 32-bit halves when
    // s is 4; 32-bit RGBA words are split across the two TMEM halves.
    void storeTMEMWord(uint32_t address, uint32_t dst, uint32_t s, bool rgba32);
};

} // namespace Vesk
