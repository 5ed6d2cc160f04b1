// func_80007DB0: a scene's own animations in place of a fighter's combat
// states, found in the scene folder by the state's position in the game's
// list of scene states.

#include "mode_records.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

namespace combat_state_record = fighting::combat_state_record;

// Positions of the two decimal digits in the name template.
constexpr uint32_t tens_digit = 3;
constexpr uint32_t units_digit = 4;

} // namespace

// func_80007DB0 (player record, its object, folder tag).
extern "C" void func_80007DB0(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t p = a0(ctx);
    const uint32_t object = a1(ctx);
    const uint32_t tag = a2(ctx);
    const uint32_t name = scene_animation_name.address;
    for (uint32_t i = 0; read(rdram, scene_state_list[i]) != 0; i++) {
        write_u8(rdram, name + tens_digit, static_cast<uint8_t>('0' + i / 10));
        write_u8(rdram, name + units_digit, static_cast<uint8_t>('0' + i % 10));
        const int16_t k = static_cast<int16_t>(call_game(rdram, ctx, asset_find, name, tag));
        if (k < 0) {
            continue;
        }
        const uint32_t state = read(rdram, p, player_record::combat_states) +
                               combat_state_record::size * read(rdram, scene_state_list[i]);
        const int16_t animation = read(rdram, state, combat_state_record::animation);
        const uint32_t model = model_of(rdram, object);
        const uint32_t entry = models::asset_table.address + models::asset_entry::size * static_cast<uint32_t>(k);
        write_u32(rdram, read(rdram, model, models::model_record::animation_table) + 4u * static_cast<uint32_t>(animation),
                  read(rdram, entry, models::asset_entry::data));
        const uint32_t frames = call_game(rdram, ctx, func_80037394, model, static_cast<uint32_t>(animation));
        write(rdram, state, combat_state_record::last_frame, static_cast<int16_t>(frames));
    }
}
