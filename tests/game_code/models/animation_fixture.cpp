/*
 * Builds the guest-memory layout the animation tests need. SetUp installs the math tables and runs
 * func_80012490 after the model fixture's own set-up. make_model allocates an object, a model
 * record, optional per-node transform blocks and rest offsets, and links them through the record.
 * animation writes a header word followed by tracks, each padded to four bytes, and closes the
 * list with an all-ones word. set_animations points the current record's animation table at such
 * headers, so make_model must run first.
 */
#include "animation_fixture.h"

#include <bit>

#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "math_fixture.h"

namespace quellmar::test {

void AnimationFixture::SetUp() {
    ModelFixture::SetUp();
    install_math_tables(memory);
    call(func_80012490);
}

void AnimationFixture::make_model(uint32_t count, bool with_nodes) {
    object = scratch(0x218);
    record = scratch(8080);
    set(object, kernel::game_object::model, record);
    // As obj_init leaves them: the object's own local and world matrices identity.
    for (uint32_t matrix : {object + 0x168u, object + 0x1A8u}) {
        // i % 5 == 0 picks indices 0, 5, 10 and 15, the diagonal of a 4x4 matrix; every other word
        // is zero.
        for (uint32_t i = 0; i < 16; i++) memory.set_u32(matrix + 4 * i, i % 5 == 0 ? 0x3F800000u : 0u);
    }
    set(record, models::model_record::node_count, static_cast<int16_t>(count));
    // Each node takes a 280-byte block; without nodes, node_transforms is stored as 0.
    nodes = with_nodes ? scratch(280 * count) : 0;
    rest = scratch(16 * count);
    set(record, models::model_record::node_transforms, nodes);
    set(record, models::model_record::node_rest_offsets, rest);
    // Rest slot i gets a leading all-ones word, then (i, 2i, 3i); node 2, for example, gets 2, 4,
    // 6.
    for (uint32_t i = 0; i < count; i++) put_words(rest + 16 * i, {0xFFFFFFFF, i, 2 * i, 3 * i});
}

uint32_t AnimationFixture::animation(uint8_t key_count, const std::vector<Track>& tracks) {
    const uint32_t header = scratch(1024);
    // The key count sits in the header word's low byte.
    memory.set_u32(header, 0xAB00CD00u | key_count);
    uint32_t at = header + 4;
    for (const Track& track : tracks) {
        memory.set_u8(at, track.first);
        memory.set_u8(at + 1, track.last);
        memory.set_u8(at + 2, track.target);
        memory.set_u8(at + 3, track.kind);
        // A nonzero low nibble means s16 keys of two bytes each; otherwise the keys are one-byte
        // deltas.
        const bool keyed = (track.kind & 0xF) != 0;
        for (size_t k = 0; k < track.keys.size(); k++) {
            if (keyed) {
                memory.set_u16(at + 4 + 2 * static_cast<uint32_t>(k), static_cast<uint16_t>(track.keys[k]));
            } else {
                memory.set_u8(at + 4 + static_cast<uint32_t>(k), static_cast<uint8_t>(track.keys[k]));
            }
        }
        // Three s16 keys give 4 + 6 = 10 bytes, which round up to 12 before the next track.
        const uint32_t bytes = 4 + (keyed ? 2 : 1) * static_cast<uint32_t>(track.keys.size());
        // Padding bytes that a wrong stride would read as a track.
        for (uint32_t p = bytes; p < ((bytes + 3) & ~3u); p++) memory.set_u8(at + p, 0x77);
        at += (bytes + 3) & ~3u;
    }
    memory.set_u32(at, 0xFFFFFFFFu);
    return header;
}

void AnimationFixture::set_animations(const std::vector<uint32_t>& headers) {
    const uint32_t table = scratch(4 * static_cast<uint32_t>(headers.size()));
    put_words(table, headers);
    set(record, models::model_record::animation_table, table);
}

std::vector<float> AnimationFixture::matrix(uint32_t address) {
    std::vector<float> out;
    for (uint32_t i = 0; i < 16; i++) out.push_back(f32(address + 4 * i));
    return out;
}

} // namespace quellmar::test
