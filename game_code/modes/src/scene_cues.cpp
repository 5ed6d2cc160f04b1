// The workers of the scripted scene (mode 30) and of the ending's first part
// (mode 34): sounds, dust and a projectile on listed frames of the featured
// fighter's animation, and the end of the scene with it; and the camera
// shake trigger some scene objects run.

#include "layers.h"
#include "scene_workers.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

constexpr uint16_t following_battle = 7;
constexpr int16_t scene_text_frame = 260;
constexpr int16_t projectile_frame = 278;
constexpr uint32_t scene_projectile = 9;
constexpr int32_t closing_frames = 10;
constexpr int16_t character_2 = 2;
constexpr int16_t character_9 = 9;
constexpr int32_t text_y = 160;

// Names and lists of the game's data: s16 frame and s16 sound pairs, or s16
// frames.
constexpr uint32_t scene_text_image = 0x80054920;
constexpr uint32_t scene_sound_cues = 0x80049C5C;
constexpr uint32_t ending_sound_cues = 0x80049C80;
constexpr uint32_t ending_dust_frames = 0x80049CA8;
constexpr uint32_t other_sound_cues = 0x80049CC8;
constexpr uint32_t character_9_sound_cues = 0x80049CE0;

constexpr Field<int32_t> countdown{game_object::kind_words.offset};
constexpr Field<uint32_t> shake_word = game_object::kind_words[1];

// The side whose fighter the computer plays (fighter 1's is_computer).
uint32_t computer_side(uint8_t* rdram) { return read(rdram, settings_of(1), settings_record::is_computer); }

int16_t fighter_frame(uint8_t* rdram, uint32_t p) { return frame_of(rdram, read(rdram, p, player_record::object)); }

// Two frames before the playing combat state's last.
bool animation_ending(uint8_t* rdram, uint32_t p) {
    const int16_t last =
        read(rdram, read(rdram, p, player_record::combat_state_rec), fighting::combat_state_record::last_frame);
    return fighter_frame(rdram, p) + 2 == last;
}

void play_sound_cues(uint8_t* rdram, morvex_context* ctx, uint32_t list, int16_t frame, uint32_t channel) {
    play_cues(rdram, list, 4, frame, [&](uint32_t entry) {
        call_game(rdram, ctx, sound_play, channel, static_cast<uint32_t>(read_s16(rdram, entry + 2)));
    });
}

} // namespace

// func_8001A674 (worker of mode 30).
extern "C" void func_8001A674(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    const uint32_t side = computer_side(rdram);
    const uint32_t p = player_of(side);
    if (animation_ending(rdram, p)) {
        set_mode_flags(rdram, mode_leave);
        delete_object(rdram, worker);
        next_mode(rdram, following_battle);
        call_game(rdram, ctx, bg_layer_delete, read(rdram, scroll_layer));
    }
    const int16_t frame = fighter_frame(rdram, p);
    if (frame == scene_text_frame) {
        write(rdram, scroll_layer,
              create_layer(rdram, ctx, {scene_text_image, 0, text_y, 0, 0, layer_foreground, scene_tag}));
    }
    play_sound_cues(rdram, ctx, scene_sound_cues, frame, side);
}

// func_8001A7DC (worker of mode 34): F is the featured fighter, G the other.
extern "C" void func_8001A7DC(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    const uint32_t side = computer_side(rdram);
    const uint32_t f = player_of(1u - side);
    const uint32_t g_object = fighter_object(rdram, side);
    if (animation_ending(rdram, f)) {
        write(rdram, worker, countdown, closing_frames);
        write(rdram, worker, game_object::update, address_of::func_8001A63C);
    }
    const int16_t character = read(rdram, f, player_record::character);
    if (character == character_9 || character == character_2) {
        return;
    }
    const int16_t frame = fighter_frame(rdram, f);
    play_sound_cues(rdram, ctx, ending_sound_cues, frame, side);
    play_cues(rdram, ending_dust_frames, 2, frame, [&](uint32_t) { call_game(rdram, ctx, func_800287AC, g_object); });
    if (frame == projectile_frame) {
        call_game(rdram, ctx, projectile_spawn, g_object, scene_projectile);
    }
}

// func_8001A63C (worker): leaves the mode once its countdown goes below 0.
extern "C" void func_8001A63C(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    const int32_t left = read(rdram, worker, countdown) - 1;
    write(rdram, worker, countdown, left);
    if (left < 0) {
        set_mode_flags(rdram, mode_leave);
        delete_object(rdram, worker);
    }
}

// func_8001A98C (worker of mode 34 for characters 2 and 9): the featured
// fighter's sound cues on its own channel.
extern "C" void func_8001A98C(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t f = player_of(1u - computer_side(rdram));
    const uint32_t list = read(rdram, f, player_record::character) == character_9 ? character_9_sound_cues
                                                                                    : other_sound_cues;
    play_sound_cues(rdram, ctx, list, fighter_frame(rdram, f), read(rdram, f, player_record::player_index));
}

// func_8001A5D4 (object): once the camera model's animation table has no
// first animation, the circling shake starts and the object goes.
extern "C" void func_8001A5D4(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t camera = read(rdram, models::camera_object);
    const uint32_t table = read(rdram, model_of(rdram, camera), models::model_record::animation_table);
    if (read_u32(rdram, table) == 0) {
        call_game(rdram, ctx, camera_cutscene_shake_start, camera, read(rdram, object, shake_word));
        finish(rdram, object);
        delete_object(rdram, object);
    }
}
