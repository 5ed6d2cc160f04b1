/*
 * Builds the object framework each object test starts from, and reads back what the code under
 * test left in guest memory. SetUp resets the recorded callees and guest callbacks, then registers
 * kernel and model functions at the addresses game records hold. It makes asset_find answer -1 and
 * func_80012450 answer 8, builds the heap from 0x80164900, sets up a 50-entry task pool and opens
 * framebuffer 0. It then clears the recorded calls, so each test sees only its own. The readers
 * walk the object list by its next links, and a graphics list from its start in the current buffer
 * up to its cursor, in 16-byte objects or 8-byte commands.
 */
#include "object_fixture.h"

#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "morvex/overlays.h"

namespace quellmar::test {

using namespace quellmar::kernel;

namespace {

// The functions that game code reaches only through the addresses its records
// hold, standing where the game's table puts them.
void register_kernel_callbacks() {
    const std::pair<uint32_t, morvex_func_t*> callbacks[] = {
        {address_of::task_end, task_end},
        {address_of::enter_black_screen, enter_black_screen},
        {address_of::enter_black_countdown, enter_black_countdown},
        {address_of::enter_fade_in, enter_fade_in},
        {address_of::start_exit_fade, start_exit_fade},
        {address_of::exit_fade_active, exit_fade_active},
        {address_of::exit_fade_active_no_audio, exit_fade_active_no_audio},
        {address_of::exit_fade_wait, exit_fade_wait},
        {address_of::shadow_update, shadow_update},
        {address_of::scroll_textures_global_mode, scroll_textures_global_mode},
        {address_of::scroll_textures_row_by_row_mode, scroll_textures_row_by_row_mode},
        {address_of::light_flicker_random_color, light_flicker_random_color},
        {address_of::ulla_light_update, ulla_light_update},
        {address_of::vantrel_light_update, vantrel_light_update},
        {address_of::func_80015724, func_80015724},
        {address_of::func_80028AE4, func_80028AE4},
        // The models code's update callbacks (stand-ins here).
        {models::address_of::model_update, model_update},
        {models::address_of::model_update_kmd, model_update_kmd},
        {models::address_of::sprite3d_update, sprite3d_update},
    };
    // Each address is cast to int32 for add_loaded_function, so guest addresses from 0x80000000 up
    // become negative.
    for (const auto& [address, function] : callbacks) {
        morvex::overlays::add_loaded_function(static_cast<int32_t>(address), function);
    }
}

} // namespace

void ObjectFixture::SetUp() {
    callee_fakes().reset();
    // The resets come first, so the registrations that follow are not wiped by them.
    reset_guest_callbacks();
    register_kernel_callbacks();
    // Nothing is loaded unless a test says so; func_80012450 answers 8.
    callee_fakes().on("asset_find", [](uint8_t*, morvex_context* c) { return_s32(c, -1); });
    callee_fakes().on("func_80012450", [](uint8_t*, morvex_context* c) { return_u32(c, 8); });
    memory.set_u32(heap_start.address, 0x80164900u);
    // initialize_memory_heap starts from the heap_start written just before it.
    call(initialize_memory_heap);
    // Same order as a mode's first set-up: the heap, then func_8002A8C0 on the task pool (here 50
    // tasks of object_task::size), then func_8002AC10.
    call(func_8002A8C0, {task_pool.address, 50, object_task::size});
    call(func_8002AC10);
    open_frame();
    callee_fakes().clear_calls();
}

uint32_t ObjectFixture::worker(uint32_t update, int16_t priority) {
    // The priority is passed as its low 16 bits, so -1 becomes 0xFFFF.
    return call(create_worker, {update, static_cast<uint16_t>(priority)});
}

std::vector<uint32_t> ObjectFixture::objects() {
    std::vector<uint32_t> list;
    // Follows the next link from the list head until it reads 0. An empty list gives an empty
    // vector.
    for (uint32_t o = memory.u32(object_list.address); o != 0; o = field(o, game_object::next)) list.push_back(o);
    return list;
}

uint32_t ObjectFixture::buffer() { return memory.u32(gfx_buffer_current.address); }

void ObjectFixture::open_frame(uint16_t index) {
    memory.set_u16(framebuffer_index.address, index);
    // Each framebuffer index has its own gfx_buffer::size bytes. Every cursor starts at its list's
    // start, so each list reads as empty.
    const uint32_t base = gfx_buffers.address + gfx_buffer::size * index;
    memory.set_u32(gfx_buffer_current.address, base);
    memory.set_u32(main_list_cursor.address, base + gfx_buffer::main_list.offset);
    memory.set_u32(list_2d_cursor.address, base + gfx_buffer::list_2d.offset);
    memory.set_u32(list_c_cursor.address, base + gfx_buffer::list_c.offset);
    memory.set_u32(turbo3d_cursor.address, base + gfx_buffer::turbo3d_list.offset);
    memory.set_u32(deferred_cursor.address, base + gfx_buffer::deferred_list.offset);
}

std::vector<std::vector<uint32_t>> ObjectFixture::objects_in(uint32_t list_offset, Global<uint32_t> cursor) {
    std::vector<std::vector<uint32_t>> out;
    // Everything below the cursor is read, so a list whose cursor is still at its start yields
    // nothing.
    for (uint32_t a = buffer() + list_offset; a < memory.u32(cursor.address); a += 16) {
        out.push_back({word(a), word(a + 4), word(a + 8), word(a + 12)});
    }
    return out;
}

std::vector<std::pair<uint32_t, uint32_t>> ObjectFixture::commands_in(uint32_t list_offset, Global<uint32_t> cursor) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (uint32_t a = buffer() + list_offset; a < memory.u32(cursor.address); a += 8) {
        out.emplace_back(word(a), word(a + 4));
    }
    return out;
}

} // namespace quellmar::test
