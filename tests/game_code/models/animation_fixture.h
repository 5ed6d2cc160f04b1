#pragma once
// An animated model on synthetic RDRAM: a game object with its model record,
// node transforms and rest offsets, animations written in the game's track
// format, and the math tables the pose code reads.

#include <cstdint>
#include <vector>

#include "game_kernel/memory_map.h"
#include "model_fixture.h"

namespace quellmar::test {

namespace game_object = kernel::game_object;

// One track: keys first..last of `target` (node, 0xFF root, 0xFE object);
// `kind` low nibble the channel of s16 keys, 0 for s8 deltas on the high
// nibble's channel.
struct Track {
    uint8_t first;
    uint8_t last;
    uint8_t target;
    uint8_t kind;
    std::vector<int16_t> keys; // one per key; deltas of additive tracks use the low byte
};

class AnimationFixture : public ModelFixture {
protected:
    void SetUp() override;

    // A new object whose model has `nodes` nodes (each with a transform node
    // and the rest offset (i, 2i, 3i) when `with_nodes`) and `animations`.
    void make_model(uint32_t nodes, bool with_nodes = true);
    // An animation of `key_count` keys written in the track format.
    uint32_t animation(uint8_t key_count, const std::vector<Track>& tracks);
    void set_animations(const std::vector<uint32_t>& headers);
    uint32_t node_local(uint32_t node) { return nodes + 280 * node + 0x98; }
    float f32(uint32_t address) { return std::bit_cast<float>(memory.u32(address)); }
    std::vector<float> matrix(uint32_t address);

    uint32_t object = 0;
    uint32_t record = 0;
    uint32_t nodes = 0;
    uint32_t rest = 0;
};

} // namespace quellmar::test
