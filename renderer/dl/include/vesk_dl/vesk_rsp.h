#pragma once
// The emulated geometry processor, as far as the interpreter, the draw-call
// flush and the light manager reach it: the current family's constants and
// flags, and the loaded light records. Matrices, vertices, segments and the
// rest of the geometry state are added with the code that drives them.

#include <cstdint>

namespace Vesk {

struct GBI;
class State;

class RSP {
public:
    static constexpr uint32_t LightSlots = 8;

    // One N64 light record copied from RDRAM as it lies there (host-order
    // words), so N64 byte k is at k ^ 3.
    struct LightRecord {
        uint8_t bytes[16] = {};
        uint8_t byte(uint32_t k) const { return bytes[k ^ 3]; }
        void setByte(uint32_t k, uint8_t v) { bytes[k ^ 3] = v; }
    };

    explicit RSP(State* state) : state(state) {}

    // Copies the family's no-near-clipping flag and six of its constants; a
    // key the family lacks is added to its map with the value 0.
    void setGBI(GBI* gbi);

    State* state;
    LightRecord lights[LightSlots];
    // Number of lights; the ambient light is the record after them.
    int32_t lightCount = 0;
    bool noN = false;
    uint32_t cullBothMask = 0;
    uint32_t cullFrontMask = 0;
    uint32_t projMask = 0;
    uint32_t loadMask = 0;
    uint32_t pushMask = 0;
    uint32_t shadingSmoothMask = 0;
};

} // namespace Vesk
