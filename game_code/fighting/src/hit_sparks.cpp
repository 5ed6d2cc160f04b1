// Hit sparks: a spark model at the hit point, lit, that plays its animation
// and fades after its first frames; a blocked hit's spark also throws a burst
// of particles in the attacker's colour.

#include "hitbox.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

constexpr int16_t spark_priority = 4096;
constexpr uint32_t flag_translucent = 0x2000;
constexpr uint32_t display_spark_playing = 0x10;

struct Spark {
    uint32_t task;  // its task callback
    Global<uint32_t> model;
    uint32_t light; // its light colour
    int32_t solid_frames; // the fade starts after these
};
constexpr Spark hit_spark{address_of::hit_spark_update, hit_spark_model, hit_spark_light.address, 12};
constexpr Spark block_spark{address_of::block_spark_update, block_spark_model, block_spark_light.address, 2};

// The fade step: what is left of 255 shared over the frames after the solid
// ones. A model with no frame after them never fades, and gets 255 where the
// game would divide by 0.
int32_t fade_step(int32_t frames, int32_t solid_frames) {
    const int32_t fading = frames - solid_frames;
    return fading == 0 ? opaque : divide_s32(opaque, fading).quotient;
}

int32_t frames_of(uint8_t* rdram, uint32_t object) {
    return read(rdram, model_of(rdram, object), models::model_record::frame_count);
}

// The spark's fade step (object +0x90).
constexpr Field<int32_t> spark_fade{game_object::kind_words.offset};

uint32_t make_spark(uint8_t* rdram, morvex_context* ctx, uint32_t position, const Spark& kind) {
    const uint32_t spark =
        call_game(rdram, ctx, create_model_instance, position, spark_priority, kind.task, read(rdram, kind.model));
    if (spark != 0) {
        write(rdram, spark, spark_fade, fade_step(frames_of(rdram, spark), kind.solid_frames));
        set_bits(rdram, spark, game_object::flags, flag_translucent);
        call_game(rdram, ctx, create_light, spark, kind.light);
        write(rdram, spark, game_object::alpha, opaque);
    }
    return spark;
}

void play(uint8_t* rdram, uint32_t spark, const Spark& kind) {
    const int32_t frames = frames_of(rdram, spark);
    const int16_t now = read(rdram, spark, frame);
    if (now < frames) {
        set_bits(rdram, kernel::frame_options, display_spark_playing);
        const int16_t next = static_cast<int16_t>(now + 1);
        write(rdram, spark, frame, next);
        if (next > kind.solid_frames) {
            const int32_t alpha = read(rdram, spark, game_object::alpha);
            const int32_t step = read(rdram, spark, spark_fade);
            write(rdram, spark, game_object::alpha, step < alpha ? static_cast<uint8_t>(alpha - step) : 0);
        }
        return;
    }
    set_bits(rdram, spark, game_object::flags, object_deleted);
    clear_bits(rdram, kernel::frame_options, display_spark_playing);
    finish(rdram, spark);
}

} // namespace

// spawn_hit_effect (point: three s16, blocked, victim object, particle colour
// or 0): v0 = the spark, 0 when none could be made.
extern "C" void spawn_hit_effect(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t point = a0(ctx);
    const bool blocked = (a1(ctx) & 0xFF) != 0;
    const uint32_t victim = a2(ctx);
    uint32_t colour = a3(ctx);
    GuestFrame frame(ctx, 0x28);
    const uint32_t position = frame.local(0x18);
    for (uint32_t axis = 0; axis < 3; axis++) {
        write_s32(rdram, position + 4 * axis, read_s16(rdram, point + 2 * axis));
    }
    const uint32_t spark = make_spark(rdram, ctx, position, blocked ? block_spark : hit_spark);
    if (blocked) {
        if (colour == 0) {
            // The attacker's per-player trail word.
            const uint32_t attacker = opponent_of(rdram, record_of(rdram, victim));
            colour = character_table.address + character_entry::size * static_cast<uint32_t>(read(rdram, attacker, player_record::character)) +
                     character_entry::trail_words.offset + 4u * index_of(rdram, attacker);
        }
        call_game(rdram, ctx, func_80023BE4, point, victim, colour);
    }
    return_u32(ctx, spark);
}

// hit_spark_update (spark): a frame of the hit spark, fading after frame 12.
extern "C" void hit_spark_update(uint8_t* rdram, morvex_context* ctx) { play(rdram, a0(ctx), hit_spark); }

// block_spark_update (spark): a frame of the block spark, fading after frame 2.
extern "C" void block_spark_update(uint8_t* rdram, morvex_context* ctx) { play(rdram, a0(ctx), block_spark); }
