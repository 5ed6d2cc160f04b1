// Every built-in program passes the SPIR-V validator and its reflected
// interface (spirv-cross) matches the interface table: entry point, group size,
// descriptor sets and bindings, push-constant block and specialization
// constants. The table below is the reference; the programs are checked as
// embedded in the library.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "morvex_test/shell.h"
#include "morvex_test/temp_folder.h"
#include "vesk_programs/vesk_programs.h"

namespace {

using morvex::test::run_shell;
using morvex::test::run_shell_stdout;
using morvex::test::TempFolder;
using nlohmann::json;

// The kinds a reflected binding is sorted into; reflectedResources maps each spirv-cross section
// and image type to one of them.
enum class Kind {
    ConstantBuffer,
    StructuredBuffer,
    ReadWriteStructuredBuffer,
    Texture,
    MultisampledTexture,
    TexelBuffer,
    ReadWriteTexelBuffer,
    StorageTexture,
    Sampler,
};

// One descriptor binding as the table states it and as reflection reports it. Equality compares
// every field, while ordering uses only set and binding, so both lists can be sorted the same way
// before comparing.
struct Resource {
    uint32_t set;
    uint32_t binding;
    Kind kind;
    std::string name;
    // Storage textures: the declared texel format, empty for none.
    std::string format;
    // Arrays of textures: their length.
    uint32_t arraySize = 0;

    bool operator==(const Resource&) const = default;
    // Two resources at the same set and binding compare equivalent, so their relative order after
    // std::sort is not fixed.
    bool operator<(const Resource& other) const {
        return std::tie(set, binding) < std::tie(other.set, other.binding);
    }
};

// Lets gtest print mismatched resource lists readably; the kind appears as its enum value.
std::ostream& operator<<(std::ostream& out, const Resource& r) {
    return out << r.set << "." << r.binding << " kind " << int(r.kind) << " " << r.name << " [" << r.format << "] x"
               << r.arraySize;
}

using Resources = std::vector<Resource>;

// One row of the interface table: the program's name and embedded SPIR-V, its stage and group
// size, its push-constant block name and size (0 for none), its bindings and its specialization
// constants by id.
struct ProgramInterface {
    std::string name;
    // words points into the embedded blob and size counts bytes, which is how the span and the
    // division by 4 in the tests use it.
    const uint32_t* words;
    size_t size;
    std::string stage;
    std::array<uint32_t, 3> group;
    std::string pushBlock;
    uint32_t pushSize;
    Resources resources;
    std::map<uint32_t, std::string> specConstants;
};

// gtest prints only the name of a failing parameter instead of the struct's raw bytes.
void PrintTo(const ProgramInterface& program, std::ostream* out) {
    *out << program.name;
}

// Expands to the name as a string followed by the matching embedded blob and its size, the first
// three fields of a ProgramInterface; e.g. PROGRAM(IdleCS) gives "IdleCS", Vesk::IdleCSBlobSPIRV,
// Vesk::IdleCSBlobSPIRV_size.
#define PROGRAM(Name) #Name, Vesk::Name##BlobSPIRV, Vesk::Name##BlobSPIRV_size

// Group sizes as spirv-cross reports them; NoGroup fills the field for graphics stages, whose
// group is never compared.
const std::array<uint32_t, 3> Group8x8 = {8, 8, 1};
const std::array<uint32_t, 3> Group64 = {64, 1, 1};
const std::array<uint32_t, 3> GroupOne = {1, 1, 1};
const std::array<uint32_t, 3> NoGroup = {0, 0, 0};

// These helpers leave arraySize at 0, meaning a single binding; only storage textures carry a
// format.
Resource texture(uint32_t set, uint32_t binding, const std::string& name) {
    return {set, binding, Kind::Texture, name, ""};
}
Resource msTexture(uint32_t set, uint32_t binding, const std::string& name) {
    return {set, binding, Kind::MultisampledTexture, name, ""};
}
Resource texelBuffer(uint32_t set, uint32_t binding, const std::string& name) {
    return {set, binding, Kind::TexelBuffer, name, ""};
}
Resource rwTexelBuffer(uint32_t set, uint32_t binding, const std::string& name) {
    return {set, binding, Kind::ReadWriteTexelBuffer, name, ""};
}
// format is the texel format reflection reports for the storage image, or empty where the program
// declares none.
Resource storage(uint32_t set, uint32_t binding, const std::string& name, const std::string& format) {
    return {set, binding, Kind::StorageTexture, name, format};
}
Resource structured(uint32_t set, uint32_t binding, const std::string& name) {
    return {set, binding, Kind::StructuredBuffer, name, ""};
}
Resource rwStructured(uint32_t set, uint32_t binding, const std::string& name) {
    return {set, binding, Kind::ReadWriteStructuredBuffer, name, ""};
}
// For a constant buffer the name is the record type's name, not the variable's.
Resource constants(uint32_t set, uint32_t binding, const std::string& record) {
    return {set, binding, Kind::ConstantBuffer, record, ""};
}
Resource sampler(uint32_t set, uint32_t binding, const std::string& name) {
    return {set, binding, Kind::Sampler, name, ""};
}

// Concatenates the lists in order; the order does not matter to the test, since both sides are
// sorted before comparison.
Resources join(std::initializer_list<Resources> parts) {
    Resources all;
    for (const Resources& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Resources of the raster programs.
Resources rasterVertex(bool dynamic) {
    // Every raster program has these bindings; the dynamic variants also read DynamicRenderParams
    // at 0.6.
    Resources r = {structured(0, 2, "instanceRDPParams"), structured(0, 5, "instanceRenderIndices"),
                   constants(3, 0, "FramebufferParams")};
    if (dynamic) {
        r.push_back(structured(0, 6, "DynamicRenderParams"));
    }
    return r;
}

// Pixel programs add the frame and tile buffers, 18 samplers, two texture tables of tableSize
// entries and the background depth.
Resources rasterPixel(bool dynamic, bool multisampled, uint32_t tableSize) {
    Resources r = {constants(0, 1, "FrameParams"), structured(0, 3, "RDPTiles"), structured(0, 4, "GPUTiles")};
    r = join({r, rasterVertex(dynamic)});
    const char* modes[9] = {"WrapWrap",  "WrapMirror",  "WrapClamp",  "MirrorWrap", "MirrorMirror",
                            "MirrorClamp", "ClampWrap", "ClampMirror", "ClampClamp"};
    // Linear samplers take bindings 7 to 15 and nearest ones 16 to 24, in the same mode order;
    // e.g. i 2 gives gLinearWrapClampSampler at 9 and gNearestWrapClampSampler at 18.
    for (uint32_t i = 0; i < 9; i++) {
        r.push_back(sampler(0, 7 + i, std::string("gLinear") + modes[i] + "Sampler"));
        r.push_back(sampler(0, 16 + i, std::string("gNearest") + modes[i] + "Sampler"));
    }
    // Both tables are arrays whose length reflection reports: 8192 for the regular variants and 8
    // for the Bounded ones in the table below.
    Resource textures = texture(1, 0, "gTextures");
    textures.arraySize = tableSize;
    Resource tmem = texture(2, 0, "gTMEM");
    tmem.arraySize = tableSize;
    r.push_back(textures);
    r.push_back(tmem);
    // The background depth at 3.2 is multisampled in the MS variants and a plain texture
    // otherwise.
    r.push_back(multisampled ? msTexture(3, 2, "gBackgroundDepth") : texture(3, 2, "gBackgroundDepth"));
    return r;
}

// Specialization ids and names; ids 2 and 3 appear only in the pixel programs.
const std::map<uint32_t, std::string> VertexSpecConstants = {
    {0, "rpOtherModeL"}, {1, "rpOtherModeH"}, {4, "rpFlagsValue"}};
const std::map<uint32_t, std::string> PixelSpecConstants = {{0, "rpOtherModeL"},
                                                            {1, "rpOtherModeH"},
                                                            {2, "rpColorCombinerL"},
                                                            {3, "rpColorCombinerH"},
                                                            {4, "rpFlagsValue"}};

// Outputs shared by both read programs; only the depth target declares a format.
Resources readAnyOutputs() {
    return {storage(1, 0, "gOutputChangeColor", ""), storage(1, 1, "gOutputChangeDepth", "r32f"),
            storage(1, 2, "gOutputChangeBoolean", "")};
}

// Twelve texel buffers at bindings 1 to 12, six structured buffers at 13 to 18 and three writable
// outputs at 19 to 21, all in set 0.
Resources rspProcess() {
    Resources r;
    const char* texelBuffers[12] = {"srcPos",
                                    "srcVel",
                                    "srcTc",
                                    "srcTcVel",
                                    "srcCol",
                                    "srcNorm",
                                    "srcViewProjIndices",
                                    "srcWorldIndices",
                                    "srcFogIndices",
                                    "srcLightIndices",
                                    "srcLightCounts",
                                    "srcLookAtIndices"};
    for (uint32_t i = 0; i < 12; i++) {
        r.push_back(texelBuffer(0, 1 + i, texelBuffers[i]));
    }
    const char* structuredBuffers[6] = {"rspViewportVector", "rspFogVector",       "rspLightVector",
                                        "rspLookAtVector",   "viewProjTransforms", "worldTransforms"};
    for (uint32_t i = 0; i < 6; i++) {
        r.push_back(structured(0, 13 + i, structuredBuffers[i]));
    }
    r.push_back(rwStructured(0, 19, "dstPos"));
    r.push_back(rwStructured(0, 20, "dstTc"));
    r.push_back(rwStructured(0, 21, "dstCol"));
    return r;
}

// Mostly rgba32f storage images at scattered bindings of set 0; the five added after the loop each
// declare their own format.
Resources debugResources() {
    Resources r = {constants(0, 25, "RaytracingParams")};
    const std::pair<uint32_t, const char*> rgba[] = {
        {46, "gShadingPosition"},     {47, "gShadingNormal"},        {48, "gShadingSpecular"}, {49, "gDiffuse"},
        {51, "gDirectLightAccum"},    {52, "gIndirectLightAccum"},   {53, "gReflection"},      {54, "gRefraction"},
        {55, "gTransparent"},         {65, "gFilteredDirectLight"}, {66, "gFilteredIndirectLight"}};
    for (const auto& [binding, name] : rgba) {
        r.push_back(storage(0, binding, name, "rgba32f"));
    }
    r.push_back(storage(0, 50, "gInstanceId", "r32i"));
    r.push_back(storage(0, 56, "gFlow", "rg32f"));
    r.push_back(storage(0, 57, "gReactiveMask", "r32f"));
    r.push_back(storage(0, 58, "gLockMask", "r32f"));
    r.push_back(storage(0, 60, "gDepth", "r32f"));
    return r;
}

// Copy and resolve inputs differ only in whether the texture is multisampled.
Resources copyInput(bool multisampled) {
    return {multisampled ? msTexture(0, 1, "gInput") : texture(0, 1, "gInput")};
}

// Both video-interface pixel programs bind this texture and sampler.
const Resources VideoInterface = {texture(0, 1, "gInput"), sampler(0, 2, "gSampler")};

// Built once, on the first call, and shared by the parameterized suite and the count test.
const std::vector<ProgramInterface>& interfaces() {
    // Each row gives name, words and size through PROGRAM, then stage, group, push block name,
    // push size, resources and specialization constants.
    static const std::vector<ProgramInterface> table = {
        // Compute programs.
        {PROGRAM(BicubicScalingCS), "comp", Group8x8, "BicubicCB", 16,
         {texture(0, 1, "gInput"), storage(0, 2, "gOutput", "rgba32f"), sampler(0, 3, "gSampler")}, {}},
        {PROGRAM(BoxFilterCS), "comp", Group8x8, "BoxFilterCB", 24,
         {texture(0, 1, "gInput"), storage(0, 2, "gOutput", "")}, {}},
        {PROGRAM(FbChangesClearCS), "comp", GroupOne, "", 0, {rwStructured(0, 0, "gOutputCount")}, {}},
        {PROGRAM(FbReadAnyChangesCS), "comp", Group8x8, "FbCommonCB", 28,
         join({{texelBuffer(0, 1, "gNewInput"), texelBuffer(0, 2, "gCurInput"), rwStructured(0, 3, "gOutputCount")},
               readAnyOutputs()}),
         {}},
        {PROGRAM(FbReadAnyFullCS), "comp", Group8x8, "FbCommonCB", 28,
         join({{texelBuffer(0, 1, "gNewInput")}, readAnyOutputs()}), {}},
        {PROGRAM(FbReinterpretCS), "comp", Group8x8, "FbReinterpretCB", 52,
         {texture(0, 1, "gInputColor"), texture(0, 2, "gInputTLUT"), storage(0, 3, "gOutput", "")}, {}},
        {PROGRAM(FbWriteColorCS), "comp", Group8x8, "FbCommonCB", 28,
         {rwTexelBuffer(0, 1, "gOutput"), texture(1, 0, "gInput")}, {}},
        {PROGRAM(FbWriteDepthCS), "comp", Group8x8, "FbCommonCB", 28,
         {rwTexelBuffer(0, 1, "gOutput"), texture(1, 0, "gInput")}, {}},
        {PROGRAM(FbWriteDepthCSMS), "comp", Group8x8, "FbCommonCB", 28,
         {rwTexelBuffer(0, 1, "gOutput"), msTexture(1, 0, "gInput")}, {}},
        {PROGRAM(GaussianFilterRGB3x3CS), "comp", Group8x8, "TextureCB", 16,
         {texture(0, 1, "gInput"), storage(0, 2, "gOutput", "rgba32f"), sampler(0, 3, "gSampler")}, {}},
        {PROGRAM(HistogramAverageCS), "comp", Group8x8, "HistogramAverageCB", 20,
         {structured(0, 1, "LuminanceHistogram"), storage(0, 2, "LuminanceOutput", "r32f")}, {}},
        {PROGRAM(HistogramClearCS), "comp", Group8x8, "", 0, {rwStructured(0, 0, "LuminanceHistogram")}, {}},
        {PROGRAM(HistogramSetCS), "comp", GroupOne, "HistogramSetCB", 4,
         {storage(0, 1, "LuminanceOutput", "r32f")}, {}},
        {PROGRAM(IdleCS), "comp", GroupOne, "", 0, {}, {}},
        {PROGRAM(LuminanceHistogramCS), "comp", Group8x8, "LuminanceHistogramCB", 16,
         {texture(0, 1, "HDRTexture"), rwStructured(0, 2, "LuminanceHistogram")}, {}},
        {PROGRAM(RSPModifyCS), "comp", Group64, "RSPModifyCB", 4,
         {texelBuffer(0, 1, "srcModifyPos"), rwStructured(0, 2, "screenPos")}, {}},
        {PROGRAM(RSPProcessCS), "comp", Group64, "RSPProcessCB", 16, rspProcess(), {}},
        {PROGRAM(RSPSmoothNormalCS), "comp", Group64, "RSPSmoothNormalCB", 8,
         {structured(0, 1, "srcWorldPos"), structured(0, 2, "srcCol"), structured(0, 3, "srcFaceIndices"),
          rwStructured(0, 4, "dstWorldNorm")},
         {}},
        {PROGRAM(RSPVertexTestZCS), "comp", GroupOne, "RSPVertexTestZCB", 24,
         {structured(0, 1, "screenPos"), structured(0, 2, "srcFaceIndices"), rwStructured(0, 3, "dstFaceIndices"),
          texture(1, 2, "gBackgroundDepth")},
         {}},
        {PROGRAM(RSPVertexTestZCSMS), "comp", GroupOne, "RSPVertexTestZCB", 24,
         {structured(0, 1, "screenPos"), structured(0, 2, "srcFaceIndices"), rwStructured(0, 3, "dstFaceIndices"),
          msTexture(1, 2, "gBackgroundDepth")},
         {}},
        {PROGRAM(RSPWorldCS), "comp", Group64, "RSPWorldCB", 16,
         {texelBuffer(0, 1, "srcPos"), texelBuffer(0, 2, "srcVel"), texelBuffer(0, 3, "srcNorm"),
          texelBuffer(0, 4, "srcIndices"), structured(0, 5, "worldMats"), structured(0, 6, "invTWorldMats"),
          structured(0, 7, "prevWorldMats"), rwStructured(0, 8, "dstPos"), rwStructured(0, 9, "dstNorm"),
          rwStructured(0, 10, "dstVel")},
         {}},
        {PROGRAM(TextureDecodeCS), "comp", Group8x8, "TextureDecodeCB", 32,
         {texture(0, 1, "TMEM"), storage(0, 2, "RGBA32", "")}, {}},

        // Full-screen passes.
        {PROGRAM(FullScreenVS), "vert", NoGroup, "", 0, {}, {}},
        {PROGRAM(ComposePS), "frag", NoGroup, "", 0,
         {sampler(0, 0, "gSampler"), texture(0, 2, "gDiffuse"), texture(0, 3, "gDirectLight"),
          texture(0, 4, "gIndirectLight"), texture(0, 5, "gReflection"), texture(0, 6, "gRefraction"),
          texture(0, 7, "gTransparent")},
         {}},
        {PROGRAM(DebugPS), "frag", NoGroup, "", 0, debugResources(), {}},
        {PROGRAM(FbChangesDrawColorPS), "frag", NoGroup, "FbChangesDrawCommonCB", 8,
         {texture(0, 1, "gColor"), texture(0, 3, "gBoolean")}, {}},
        {PROGRAM(FbChangesDrawDepthPS), "frag", NoGroup, "FbChangesDrawCommonCB", 8,
         {texture(0, 2, "gDepth"), texture(0, 3, "gBoolean")}, {}},
        {PROGRAM(PostProcessPS), "frag", NoGroup, "", 0,
         {constants(0, 0, "RaytracingParams"), texture(0, 1, "gInput"), texture(0, 2, "gFlow"),
          texture(0, 3, "gLumaAvg"), sampler(0, 4, "gSampler")},
         {}},
        {PROGRAM(RtCopyColorToDepthPS), "frag", NoGroup, "RenderTargetCopyCB", 4, copyInput(false), {}},
        {PROGRAM(RtCopyColorToDepth2XPS), "frag", NoGroup, "RenderTargetCopyCB", 4, copyInput(true), {}},
        {PROGRAM(RtCopyColorToDepth4XPS), "frag", NoGroup, "RenderTargetCopyCB", 4, copyInput(true), {}},
        {PROGRAM(RtCopyColorToDepth8XPS), "frag", NoGroup, "RenderTargetCopyCB", 4, copyInput(true), {}},
        {PROGRAM(RtCopyDepthToColorPS), "frag", NoGroup, "", 0, copyInput(false), {}},
        {PROGRAM(RtCopyDepthToColor2XPS), "frag", NoGroup, "", 0, copyInput(true), {}},
        {PROGRAM(RtCopyDepthToColor4XPS), "frag", NoGroup, "", 0, copyInput(true), {}},
        {PROGRAM(RtCopyDepthToColor8XPS), "frag", NoGroup, "", 0, copyInput(true), {}},
        {PROGRAM(TextureCopyPS), "frag", NoGroup, "TextureCopyCB", 16, copyInput(false), {}},
        {PROGRAM(TextureResolveSamples2XPS), "frag", NoGroup, "TextureCopyCB", 16, copyInput(true), {}},
        {PROGRAM(TextureResolveSamples4XPS), "frag", NoGroup, "TextureCopyCB", 16, copyInput(true), {}},
        {PROGRAM(TextureResolveSamples8XPS), "frag", NoGroup, "TextureCopyCB", 16, copyInput(true), {}},
        {PROGRAM(VideoInterfacePSRegular), "frag", NoGroup, "VideoInterfaceCB", 20, VideoInterface, {}},
        {PROGRAM(VideoInterfacePSPixel), "frag", NoGroup, "VideoInterfaceCB", 20, VideoInterface, {}},

        // Raster programs.
        {PROGRAM(RasterVSDynamic), "vert", NoGroup, "RasterParams", 32, rasterVertex(true), {}},
        {PROGRAM(RasterVSSpecConstant), "vert", NoGroup, "RasterParams", 32, rasterVertex(false),
         VertexSpecConstants},
        {PROGRAM(RasterVSSpecConstantFlat), "vert", NoGroup, "RasterParams", 32, rasterVertex(false),
         VertexSpecConstants},
        {PROGRAM(RasterPSDynamic), "frag", NoGroup, "RasterParams", 32, rasterPixel(true, false, 8192), {}},
        {PROGRAM(RasterPSDynamicMS), "frag", NoGroup, "RasterParams", 32, rasterPixel(true, true, 8192), {}},
        {PROGRAM(RasterPSSpecConstant), "frag", NoGroup, "RasterParams", 32, rasterPixel(false, false, 8192),
         PixelSpecConstants},
        {PROGRAM(RasterPSSpecConstantMS), "frag", NoGroup, "RasterParams", 32, rasterPixel(false, true, 8192),
         PixelSpecConstants},
        {PROGRAM(RasterPSSpecConstantFlat), "frag", NoGroup, "RasterParams", 32, rasterPixel(false, false, 8192),
         PixelSpecConstants},
        {PROGRAM(RasterPSSpecConstantFlatMS), "frag", NoGroup, "RasterParams", 32, rasterPixel(false, true, 8192),
         PixelSpecConstants},
        {PROGRAM(RasterPSDynamicBounded), "frag", NoGroup, "RasterParams", 32, rasterPixel(true, false, 8), {}},
        {PROGRAM(RasterPSDynamicMSBounded), "frag", NoGroup, "RasterParams", 32, rasterPixel(true, true, 8), {}},
        {PROGRAM(RasterPSSpecConstantBounded), "frag", NoGroup, "RasterParams", 32, rasterPixel(false, false, 8),
         PixelSpecConstants},
        {PROGRAM(RasterPSSpecConstantMSBounded), "frag", NoGroup, "RasterParams", 32, rasterPixel(false, true, 8),
         PixelSpecConstants},
        {PROGRAM(RasterPSSpecConstantFlatBounded), "frag", NoGroup, "RasterParams", 32,
         rasterPixel(false, false, 8), PixelSpecConstants},
        {PROGRAM(RasterPSSpecConstantFlatMSBounded), "frag", NoGroup, "RasterParams", 32,
         rasterPixel(false, true, 8), PixelSpecConstants},
        {PROGRAM(PostBlendDitherNoiseAddPS), "frag", NoGroup, "RasterParams", 32, {constants(0, 1, "FrameParams")},
         {}},
        {PROGRAM(PostBlendDitherNoiseSubPS), "frag", NoGroup, "RasterParams", 32, {constants(0, 1, "FrameParams")},
         {}},
        {PROGRAM(PostBlendDitherNoiseSubNegativePS), "frag", NoGroup, "RasterParams", 32,
         {constants(0, 1, "FrameParams")}, {}},

    };
    return table;
}

// Byte sizes of the member types the push blocks use; a type missing from the map counts as 0, so
// the summed size comes out short.
uint32_t memberSize(const std::string& type) {
    static const std::map<std::string, uint32_t> sizes = {
        {"uint", 4}, {"int", 4},   {"float", 4}, {"uvec2", 8}, {"ivec2", 8},
        {"vec2", 8}, {"uvec3", 12}, {"vec3", 12}, {"vec4", 16}, {"mat4", 64}};
    auto found = sizes.find(type);
    return found == sizes.end() ? 0 : found->second;
}

// Converts spirv-cross's reflection JSON into Resources: each section maps to kinds, the array
// length comes from the first array dimension, and the result is sorted by set and binding to line
// up with the sorted table.
Resources reflectedResources(const json& reflection) {
    Resources found;
    // A missing section means no bindings of that kind; the format is empty wherever reflection
    // gives none.
    auto add = [&](const char* section, auto kindOf) {
        if (!reflection.contains(section)) {
            return;
        }
        for (const json& r : reflection[section]) {
            Resource resource{r["set"], r["binding"], kindOf(r), r["name"], r.value("format", "")};
            if (r.contains("array")) {
                resource.arraySize = r["array"][0];
            }
            found.push_back(resource);
        }
    };
    // Every uniform block is a constant buffer; ssbos split on the readonly flag, treated as
    // writable when it is absent.
    add("ubos", [](const json&) { return Kind::ConstantBuffer; });
    add("ssbos", [](const json& r) {
        return r.value("readonly", false) ? Kind::StructuredBuffer : Kind::ReadWriteStructuredBuffer;
    });
    // Sampled images whose type names a buffer are texel buffers, and MS types are multisampled;
    // the buffer check comes first.
    add("separate_images", [](const json& r) {
        std::string type = r["type"];
        if (type.find("Buffer") != std::string::npos) return Kind::TexelBuffer;
        if (type.find("MS") != std::string::npos) return Kind::MultisampledTexture;
        return Kind::Texture;
    });
    // Storage images: buffer types become writable texel buffers, the rest storage textures.
    add("images", [](const json& r) {
        std::string type = r["type"];
        return type.find("Buffer") != std::string::npos ? Kind::ReadWriteTexelBuffer : Kind::StorageTexture;
    });
    add("separate_samplers", [](const json&) { return Kind::Sampler; });
    // A structured buffer is named by its array member; the block type's name
    // is the record's for constant buffers.
    for (Resource& resource : found) {
        // Structured buffers are renamed to their block type's first member, found again in ssbos
        // by set and binding.
        if (resource.kind == Kind::StructuredBuffer || resource.kind == Kind::ReadWriteStructuredBuffer) {
            for (const json& r : reflection["ssbos"]) {
                if (r["set"] == resource.set && r["binding"] == resource.binding) {
                    resource.name = reflection["types"][std::string(r["type"])]["members"][0]["name"];
                }
            }
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Each table row runs as its own parameterized test.
class ProgramInterfaceTest : public ::testing::TestWithParam<ProgramInterface> {};

TEST_P(ProgramInterfaceTest, ValidatesAndMatchesItsInterface) {
    const ProgramInterface& program = GetParam();
    // The blob is written to a temporary file because both command-line tools read SPIR-V from a
    // path.
    TempFolder folder;
    const auto path = folder.write(program.name + ".spv",
                                   std::span(reinterpret_cast<const uint8_t*>(program.words), program.size));

    // Validates for the Vulkan 1.0 environment with scalar block layout allowed; a nonzero exit
    // fails the test and prints the validator's output.
    const auto validation = run_shell("spirv-val --target-env vulkan1.0 --scalar-block-layout " + path.string());
    EXPECT_EQ(validation.status, 0) << validation.output;

    // stderr is discarded so only the JSON reaches the parser; the assertion stops the test before
    // a failed run's output is parsed.
    const auto reflected = run_shell_stdout("spirv-cross " + path.string() + " --reflect 2>/dev/null");
    ASSERT_EQ(reflected.status, 0);
    const json reflection = json::parse(reflected.output);

    // Only the first entry point is checked; each stage has one fixed entry name.
    const json& entry = reflection["entryPoints"][0];
    const std::map<std::string, std::string> entryNames = {{"comp", "CSMain"}, {"vert", "VSMain"}, {"frag", "PSMain"}};
    EXPECT_EQ(entry["name"], entryNames.at(program.stage));
    EXPECT_EQ(entry["mode"], program.stage);
    if (program.stage == "comp") {
        using Group = std::array<uint32_t, 3>;
        // Only compute programs report a group size, so NoGroup rows are never compared.
        EXPECT_EQ(entry["workgroup_size"].get<Group>(), program.group);
    }

    // Sorted by set and binding like the reflected list, so a row may list its bindings in any
    // order.
    Resources expected = program.resources;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(reflectedResources(reflection), expected);

    // A push size of 0 means the program must declare no push constants at all.
    if (program.pushSize == 0) {
        EXPECT_FALSE(reflection.contains("push_constants"));
    } else {
        ASSERT_TRUE(reflection.contains("push_constants"));
        const json& push = reflection["push_constants"][0];
        // The push block variable must be named gConstants, and its type's name must match the
        // row's record.
        EXPECT_EQ(push["name"], "gConstants");
        const json& block = reflection["types"][std::string(push["type"])];
        EXPECT_EQ(block["name"], program.pushBlock);
        // The size is the end of the furthest member, offset plus member size; e.g. a uvec2 at
        // offset 20 gives 28.
        uint32_t size = 0;
        for (const json& member : block["members"]) {
            size = std::max(size, uint32_t(member["offset"]) + memberSize(member["type"]));
        }
        EXPECT_EQ(size, program.pushSize);
    }

    // A row with an empty map requires that reflection report no specialization constants.
    std::map<uint32_t, std::string> specConstants;
    if (reflection.contains("specialization_constants")) {
        for (const json& constant : reflection["specialization_constants"]) {
            // Keyed by id, so the comparison checks both which ids exist and the name behind each.
            specConstants[constant["id"]] = constant["name"];
        }
    }
    EXPECT_EQ(specConstants, program.specConstants);
}

// The build strips what only debuggers read; the respecializer parses the rest.
TEST_P(ProgramInterfaceTest, CarriesNoDebugOnlyInstructions) {
    const ProgramInterface& program = GetParam();
    const uint32_t* words = program.words;
    const size_t count = program.size / 4;
    // Five header words precede the first instruction: magic number, version, generator, id bound
    // and schema.
    ASSERT_GE(count, 5u);
    // The SPIR-V magic number in host word order.
    EXPECT_EQ(words[0], 0x07230203u);
    EXPECT_EQ(words[1], 0x00010000u) << "SPIR-V 1.0";
    // Walks instruction by instruction; each instruction's first word holds its word count in the
    // high 16 bits and its opcode in the low 16.
    for (size_t i = 5; i < count;) {
        const uint32_t wordCount = words[i] >> 16;
        const uint32_t opcode = words[i] & 0xFFFF;
        // A zero word count would never advance i, so the test stops there.
        ASSERT_NE(wordCount, 0u);
        // An instruction with any of these five opcodes fails the test, which reports its opcode
        // and word offset.
        EXPECT_TRUE(opcode != 4 && opcode != 7 && opcode != 8 && opcode != 317 && opcode != 330)
            << "opcode " << opcode << " at word " << i;
        // An instruction running past the end ends the loop, since i then reaches or passes count.
        i += wordCount;
    }
}

// Gives each instantiated test the program's name as its suffix; the names come from identifiers,
// so each is distinct and valid for gtest.
std::string programName(const ::testing::TestParamInfo<ProgramInterface>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(BuiltInPrograms, ProgramInterfaceTest, ::testing::ValuesIn(interfaces()), programName);

// Bounded rows are those whose name ends in Bounded; the rest of the table must come to 54.
TEST(BuiltInPrograms, ThereAre54ProgramsAndSixBoundedRasterVariants) {
    const auto& table = interfaces();
    const auto bounded = std::count_if(table.begin(), table.end(), [](const ProgramInterface& p) {
        return p.name.ends_with("Bounded");
    });
    EXPECT_EQ(bounded, 6);
    EXPECT_EQ(table.size() - bounded, 54u);
}

// On this platform the Metal blob symbols exist but are empty; two of them are sampled.
TEST(BuiltInPrograms, MetalLibrariesAreEmptyOnThisPlatform) {
    EXPECT_EQ(Vesk::RasterPSDynamicBlobMSL_size, 0u);
    EXPECT_EQ(Vesk::FullScreenVSBlobMSL_size, 0u);
}

// The shared render-params source must be exactly 338 bytes and contain each listed piece of text.
TEST(BuiltInPrograms, RenderParamsTextDeclaresTheSelectorsAndTheRecord) {
    const std::string text(Vesk::RenderParamsText, Vesk::RenderParamsText_size);
    EXPECT_EQ(text.size(), 338u);
    for (const char* piece : {"select_uint", "select_int", "RenderFlags", "struct RenderParams", "ccL", "ccH", "omL",
                              "omH", "RenderFlags flags;"}) {
        EXPECT_NE(text.find(piece), std::string::npos) << piece;
    }
}

} // namespace
