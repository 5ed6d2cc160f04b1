// The screen shake of a landing: a worker raises the camera height in steps of
// 10 to its limit and lets it fall back to 0, the limit dropping by 15 after
// each rise, for 60 frames.

#include "shake_worker.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

constexpr int16_t worker_priority = 4096;
constexpr int32_t shake_frames = 60;
constexpr int32_t shake_step = 10;
constexpr int32_t limit_drop = 15;

// The frame count of both phases: false when the worker has ended.
bool counts_on(uint8_t* rdram, uint32_t worker) {
    const int32_t count = read(rdram, worker, shake_count) + 1;
    write(rdram, worker, shake_count, count);
    if (count <= shake_frames) {
        return true;
    }
    set_bits(rdram, worker, game_object::flags, object_deleted);
    write(rdram, models::camera_height, 0);
    write(rdram, shake_worker, 0);
    return false;
}

} // namespace

// func_80030908: v0 = a new shake worker (0 when none could be made); a
// running one is deleted.
extern "C" void func_80030908(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t running = read(rdram, shake_worker);
    if (running != 0) {
        set_bits(rdram, running, game_object::flags, object_deleted);
    }
    const uint32_t worker = call_game(rdram, ctx, create_worker, address_of::func_8003088C, worker_priority);
    write(rdram, shake_worker, worker);
    return_u32(ctx, worker);
}

// func_8003088C (worker): rising.
extern "C" void func_8003088C(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    if (!counts_on(rdram, worker)) {
        return;
    }
    const int32_t height = read(rdram, models::camera_height);
    const int32_t limit = read(rdram, worker, shake_limit);
    if (height < limit) {
        write(rdram, models::camera_height, height + shake_step);
    } else {
        write(rdram, worker, game_object::update, address_of::func_80030824);
        write(rdram, worker, shake_limit, limit - limit_drop);
    }
}

// func_80030824 (worker): falling.
extern "C" void func_80030824(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    if (!counts_on(rdram, worker)) {
        return;
    }
    const int32_t height = read(rdram, models::camera_height);
    if (height > 0) {
        write(rdram, models::camera_height, height - shake_step);
    } else {
        write(rdram, worker, game_object::update, address_of::func_8003088C);
    }
}
