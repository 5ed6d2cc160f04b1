/*
 * Builds a camera on guest memory in the order the guest code needs it. Fakes and callbacks are
 * reset, and task_end and sqrtf are registered by address, before the math tables, SDK constants,
 * heap and task pool exist; only then are objects allocated. Each fighter gets an object holding
 * its position at +0x20, a player record pointing at that object, and seven hit-point pointers
 * into its own 0x40-byte slice of the points area. The camera is made last, once the pair's
 * minimum distance and heading are set, and recorded calls are cleared so each test sees only its
 * own.
 */
#include "camera_fixture.h"

#include "game_fighting/memory_map.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "game_sdk/functions.h"
#include "game_test/guest_callbacks.h"
#include "game_test/sdk_data.h"
#include "math_fixture.h"
#include "morvex/overlays.h"

namespace quellmar::test {

namespace {

using namespace quellmar::models;

constexpr uint32_t heap_address = 0x80164900u;
constexpr uint32_t points_area = 0x80600000u;

} // namespace

void CameraFixture::SetUp() {
    callee_fakes().reset();
    reset_guest_callbacks();
    morvex::overlays::add_loaded_function(static_cast<int32_t>(kernel::address_of::task_end), task_end);
    // guLookAtF reaches the game's sqrtf through its address.
    morvex::overlays::add_loaded_function(static_cast<int32_t>(sdk::address_of::sqrtf_morvex), sqrtf_morvex);
    install_math_tables(memory);
    install_sdk_constants(memory);
    call(func_80012490);
    memory.set_u32(kernel::heap_start.address, heap_address);
    call(initialize_memory_heap);
    call(func_8002A8C0, {kernel::task_pool.address, 50, kernel::object_task::size});
    call(func_8002AC10);
    memory.set_u32(kernel::gfx_buffer_current.address, kernel::gfx_buffers.address);
    for (uint32_t player = 0; player < 2; player++) {
        fighters[player] = call(obj_allocate, {0x1000});
        records[player] = fighting::player_records.address + fighting::player_record::size * player;
        memory.set_u32(records[player], fighters[player]);
        // Hit point 0 is the head; 3 and 4 are the low points the camera reads.
        for (uint32_t k = 0; k < 7; k++) {
            const uint32_t slot = k == 0 ? 0 : (k == 3 || k == 4) ? 0x10 : 0x20;
            memory.set_u32(records[player] + 0x1A0 + 4 * k, points_area + 0x40 * player + slot);
        }
        memory.set_u32(fighter_pos[player].address, fighters[player] + 0x20);
        memory.set_u32(fighter_side[player].address, fighters[player]);
        place_fighter(player, {player == 0 ? -500 : 500, 0, 0}, -1000.0f, -100.0f);
    }
    set_s32(pair_min_distance.address, 400);
    // The heading of the pair as they stand (fighter 1 on the -x side): the
    // first measure would otherwise take them for crossed.
    set_s32(pair_angle.address, 2048);
    camera = call(camera_create);
    memory.set_u32(camera_object.address, camera);
    callee_fakes().clear_calls();
}

void CameraFixture::set_point(uint32_t address, Point p) {
    set_s32(address, p.x);
    set_s32(address + 4, p.y);
    set_s32(address + 8, p.z);
}

Point CameraFixture::target() { return point(camera_target.address); }

void CameraFixture::set_target(Point p) { set_point(camera_target.address, p); }

void CameraFixture::place_fighter(uint32_t player, Point at, float head_y, float low_y) {
    set_point(fighters[player] + 0x20, at);
    // The y words at +4 and +0x14 belong to the slots that SetUp pointed hit point 0 (+0) and hit
    // points 3 and 4 (+0x10) at.
    const uint32_t points = points_area + 0x40 * player;
    set_f32(points + 4, head_y);
    set_f32(points + 0x14, low_y);
}

// The camera's task at +0x1F4 holds the current mode's function at +4, which tests compare against
// address_of values.
uint32_t CameraFixture::mode() { return memory.u32(memory.u32(camera + 0x1F4) + 4); }

void CameraFixture::press(uint32_t player, uint16_t buttons) {
    memory.set_u16(kernel::controller_records.address + 14 * player, buttons);
}

void CameraFixture::run_animation(uint32_t data, int32_t frames) {
    call(camera_set_animation, {camera, data});
    // The word at +0xA08 of the block that camera +0xC8 points to is overwritten after the call,
    // so the test sets how many frames play.
    set_s32(memory.u32(camera + 0xC8) + 0xA08, frames);
}

} // namespace quellmar::test
