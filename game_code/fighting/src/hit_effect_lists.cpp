// A character's hit-effect lists: effects spawned at hit points on given frames
// of a throw or a move.

#include "fighter_records.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

// Where each point selector's position is, from the hitbox record at
// player_record +0x198: the address held in a hit-point word, or the world
// position of an offset node.
struct PointSource {
    uint32_t offset;
    bool held;
};
constexpr PointSource point_sources[] = {
    {0x1B0 - 0x198, true}, // hit point 4
    {0x1AC - 0x198, true}, // hit point 3
    {0x1A0 - 0x198, true}, // hit point 0
    {0x2D8 - 0x198, false}, // offset point A
    {0x3F0 - 0x198, false}, // offset point B
    {0x1A4 - 0x198, true}, // hit point 1
    {0x1A8 - 0x198, true}, // hit point 2, and every larger selector
};
constexpr uint32_t last_source = 6;

void run_list(uint8_t* rdram, morvex_context* ctx, uint32_t object, uint32_t list) {
    // A character without a list has nothing to spawn (the game reads its
    // lists without looking).
    if (list == 0) {
        return;
    }
    const uint32_t p = record_of(rdram, object);
    for (uint32_t entry = list; read(rdram, entry, hit_effect_entry::frame) != 0; entry += hit_effect_entry::size) {
        if (read(rdram, entry, hit_effect_entry::frame) == static_cast<uint16_t>(read(rdram, object, frame))) {
            call_game(rdram, ctx, func_80031E4C, entry, p + player_record::hitbox_record.offset, object);
        }
    }
}

uint32_t list_of(uint8_t* rdram, GlobalArray<uint32_t, 11> table, uint32_t object) {
    return read(rdram, table[static_cast<uint32_t>(read(rdram, record_of(rdram, object), player_record::character))]);
}

} // namespace

// func_80031D4C (fighter object): the character's throw effects.
extern "C" void func_80031D4C(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    run_list(rdram, ctx, object, list_of(rdram, throw_effect_lists, object));
}

// func_80031DCC (fighter object): the character's move effects.
extern "C" void func_80031DCC(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    run_list(rdram, ctx, object, list_of(rdram, move_effect_lists, object));
}

// func_80031E4C (list entry, hitbox record, fighter object): the entry's effect
// at its point, truncated to whole units.
extern "C" void func_80031E4C(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t entry = a0(ctx);
    const uint32_t hitbox = a1(ctx);
    const uint32_t object = a2(ctx);
    const uint16_t selector = read(rdram, entry, hit_effect_entry::point);
    const PointSource source = point_sources[selector < last_source ? selector : last_source];
    const uint32_t position = source.held ? read_u32(rdram, hitbox + source.offset) : hitbox + source.offset;
    GuestFrame frame(ctx, 0x18);
    const uint32_t point = frame.local(0x10);
    for (uint32_t i = 0; i < 3; i++) {
        write_s16(rdram, point + 2 * i, wrap_s16(trunc_to_s32(read_f32(rdram, position + 4 * i))));
    }
    const int16_t character = read(rdram, record_of(rdram, object), player_record::character);
    call_game(rdram, ctx, spawn_hit_effect, point, read(rdram, entry, hit_effect_entry::effect), object,
              hit_effect_colours[static_cast<uint32_t>(character)].address);
}
