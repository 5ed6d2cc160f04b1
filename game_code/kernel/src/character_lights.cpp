// Character lights: the workers that give some fighters a light of their own,
// one following a point of the fighter's model, one whose colour flickers.

#include "game_common/call.h"
#include "game_common/numeric.h"
#include "game_fighting/memory_map.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/memory_map.h"
#include "game_modes/memory_map.h"
#include "game_sdk/functions.h"

using namespace quellmar;
using namespace quellmar::kernel;
namespace model_record = models::model_record;

namespace {

constexpr int16_t light_priority = 0x1000;
constexpr int32_t flicker_period = 8;
constexpr uint32_t option_byte = 6; // of a player's settings record
constexpr uint32_t ulla_point = 0x680;
constexpr uint32_t vantrel_point = 0x118;

// The worker's words: the fighter (following lights) or the source colour
// (flicker), the colour written, the frames to the next flicker.
constexpr Field<uint32_t> followed{game_object::kind_words.offset};
constexpr Field<uint32_t> flicker_from{game_object::kind_words.offset};
constexpr Field<uint32_t> flicker_to{game_object::kind_words.offset + 4};
constexpr Field<int32_t> flicker_countdown{game_object::kind_words.offset + 8};

uint32_t new_worker(uint8_t* rdram, morvex_context* ctx, uint32_t update) {
    return call_game(rdram, ctx, create_worker, update, light_priority);
}

// The three floats at `point` become the worker's position, truncated.
void follow(uint8_t* rdram, uint32_t worker, uint32_t point) {
    for (uint32_t i = 0; i < 3; i++) {
        write(rdram, worker, game_object::position[i], trunc_to_s32(read_f32(rdram, point + 4 * i)));
    }
}

uint32_t fighter_model(uint8_t* rdram, uint32_t worker) {
    const uint32_t fighter = read_u32(rdram, read(rdram, worker, followed));
    return read(rdram, fighter, game_object::model);
}

} // namespace

// create_character_lights (player, character).
extern "C" void create_character_lights(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t player = a0(ctx);
    const uint32_t character = a1(ctx);
    GuestFrame frame(ctx, 0x30);
    // The colour tables are copied to the frame; a new light reads its colour there.
    const uint32_t colours = frame.local(0x20);
    for (uint32_t i = 0; i < 8; i++) {
        write_u8(rdram, colours + i, read(rdram, ulla_colours[i]));
        write_u8(rdram, colours + 8 + i, read(rdram, vantrel_colours[i]));
    }
    const uint32_t settings = modes::player_settings.address + modes::player_settings_record::size * player;
    if (character == 1 || character == 2) {
        if (read_u8(rdram, settings + option_byte) == 0) {
            return;
        }
        const uint32_t worker = new_worker(rdram, ctx, address_of::light_flicker_random_color);
        if (worker != 0) {
            write(rdram, worker, flicker_from, character == 1 ? flicker_source.address : flicker_source_2.address);
            write(rdram, worker, flicker_to, character == 1 ? flicker_written.address : flicker_written_2.address);
        }
    } else if (character == 3 || character == 6) {
        const uint32_t worker =
            new_worker(rdram, ctx, character == 3 ? address_of::ulla_light_update : address_of::vantrel_light_update);
        if (worker != 0) {
            call_game(rdram, ctx, create_light, worker, colours + (character == 3 ? 0 : 8) + 4 * player);
            write(rdram, worker, followed, fighting::player_records.address + fighting::player_record::size * player);
        }
    }
}

// light_flicker_random_color (worker): every eighth frame (the first at once)
// the written colour becomes the source colour scaled by a random 64..255.
extern "C" void light_flicker_random_color(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    const int32_t countdown = read(rdram, worker, flicker_countdown) - 1;
    write(rdram, worker, flicker_countdown, countdown);
    if (countdown > 0) {
        return;
    }
    GuestFrame frame(ctx, 24);
    const int32_t random = static_cast<int32_t>(call_game(rdram, ctx, guRandom));
    const uint32_t scale = static_cast<uint32_t>(divide_s32(random, 192).remainder + 64);
    const uint32_t source = read(rdram, worker, flicker_from);
    const uint32_t written = read(rdram, worker, flicker_to);
    for (uint32_t i = 0; i < 3; i++) {
        write_u8(rdram, written + i, static_cast<uint8_t>((read_u8(rdram, source + i) * scale) >> 8));
    }
    write(rdram, worker, flicker_countdown, flicker_period);
}

// ulla_light_update (worker): the light stands at a point of the fighter's
// node array.
extern "C" void ulla_light_update(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    const uint32_t nodes = read(rdram, fighter_model(rdram, worker), model_record::node_transforms);
    follow(rdram, worker, nodes + ulla_point);
}

// vantrel_light_update (worker): the light stands at a point of the fighter's
// model record.
extern "C" void vantrel_light_update(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    follow(rdram, worker, fighter_model(rdram, worker) + vantrel_point);
}
