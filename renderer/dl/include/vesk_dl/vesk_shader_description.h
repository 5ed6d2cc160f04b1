#pragma once
// The key of a specialized raster pipeline: a draw's colour combiner, RDP
// other mode and render flags. The same five words reach the raster programs
// as their render parameters, so a description is copied into the per-draw
// parameter buffer unchanged.

#include <cstdint>
#include <string>

namespace Vesk {

struct ShaderDescription {
    uint32_t ccL = 0;
    uint32_t ccH = 0;
    uint32_t omL = 0;
    uint32_t omH = 0;
    // Render flags, laid out as the raster programs read them.
    uint32_t flags = 0;

    // XXH3-64 (seed 0) of the 20 bytes: equal hashes are the same shader.
    uint64_t hash() const;
    // The description as the statements that build the programs' record, for
    // the developer tools.
    std::string toShader() const;
    // Descriptions are used as built: every word reaches the programs.
    void maskUnusedParameters() {}
};

static_assert(sizeof(ShaderDescription) == 20);

} // namespace Vesk
