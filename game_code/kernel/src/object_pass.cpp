// The per-frame object pass: collision tests, update callbacks and deferred
// removal over the priority-ordered object list, then the frame's model draw
// list turned into display-list calls and Turbo3D objects.

#include "game_common/call.h"
#include "game_common/display_lists.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/memory_map.h"
#include "kernel_flags.h"

using namespace quellmar;
using namespace quellmar::kernel;
namespace draw_entry = models::draw_entry;
namespace draw_group = models::draw_group;

namespace {

constexpr int16_t calls_on_contact = 0x2;
constexpr int16_t calls_on_removal = 0x8;
constexpr uint32_t entry_skip_items = 0x1;
constexpr uint32_t entry_deferred = 0x2;
constexpr uint32_t gbi_load_vertices = 0x01020040u; // 32 vertices into slots 0..31
constexpr uint32_t turbo3d_record_size = 16;

// |a - b| along one axis, in 32-bit wrapping arithmetic.
uint32_t separation(uint8_t* rdram, uint32_t a, uint32_t b, Field<int32_t> axis) {
    const uint32_t difference =
        static_cast<uint32_t>(read(rdram, a, axis)) - static_cast<uint32_t>(read(rdram, b, axis));
    return static_cast<int32_t>(difference) < 0 ? 0u - difference : difference;
}

void collide(uint8_t* rdram, morvex_context* ctx, uint32_t object, uint32_t partner) {
    CallArguments(rdram, ctx).u32(object).u32(partner);
    call_function(rdram, ctx, read(rdram, object, game_object::collision));
}

// The removal of an object whose removal was requested and which has had one
// more pass hidden: its notice, its light, its tasks, then the object. Returns
// the object that followed it.
uint32_t remove(uint8_t* rdram, morvex_context* ctx, uint32_t object) {
    if ((read(rdram, object, game_object::callback_flags) & calls_on_removal) != 0) {
        write(rdram, object, game_object::notice_flags,
              static_cast<int16_t>(read(rdram, object, game_object::notice_flags) | calls_on_removal));
        collide(rdram, ctx, object, 0);
    }
    if ((read(rdram, object, game_object::flags) & flag_owns_light) != 0) {
        call_game(rdram, ctx, delete_light, read(rdram, object, game_object::light));
    }
    call_game(rdram, ctx, task_clear, read(rdram, object, game_object::first_task));
    write(rdram, object, game_object::first_task, 0);
    const uint32_t next = read(rdram, object, game_object::next);
    call_game(rdram, ctx, obj_delete, object);
    return next;
}

void flush_display_list_items(uint8_t* rdram, uint32_t batch, uint32_t count, uint32_t framebuffer) {
    for (uint32_t item = 0; item < count; item++) {
        const uint32_t vertices = read_u32(rdram, batch + draw_group::items.offset + 4 * (framebuffer * count + item));
        emit(rdram, main_list_cursor, gbi_load_vertices, physical(vertices));
        emit(rdram, main_list_cursor, gbi_call_list, physical(read(rdram, batch, draw_group::display_lists[item])));
    }
}

void flush_turbo3d_items(uint8_t* rdram, uint32_t entry, uint32_t batch, uint32_t count) {
    for (uint32_t item = 0; item < count; item++) {
        const uint32_t records = read(rdram, batch, draw_group::object_counts[item]);
        if ((read(rdram, entry, draw_entry::flags) & entry_skip_items) != 0 || records == 0) {
            continue;
        }
        const uint32_t array = read(rdram, batch, draw_group::items[item]);
        for (uint32_t j = 0; j < records; j++) {
            const Global<uint32_t> cursor =
                (read(rdram, entry, draw_entry::flags) & entry_deferred) != 0 ? deferred_cursor : turbo3d_cursor;
            const uint32_t record = array + turbo3d_record_size * j;
            // The first record takes its state from the draw entry.
            const uint32_t state = j == 0 ? read(rdram, entry, draw_entry::states[item]) : read_u32(rdram, record + 4);
            emit_object(rdram, cursor, 0, state, read_u32(rdram, record + 8), read_u32(rdram, record + 12));
        }
    }
}

void flush_draw_list(uint8_t* rdram) {
    const uint32_t framebuffer = read(rdram, framebuffer_index);
    for (uint32_t entry = read(rdram, draw_list); entry != 0; entry = read(rdram, entry, draw_entry::next)) {
        const uint32_t batch = read(rdram, entry, draw_entry::group);
        const uint32_t count = read(rdram, batch, draw_group::node_count);
        if (read(rdram, batch, draw_group::kind) == 0) {
            flush_display_list_items(rdram, batch, count, framebuffer);
        } else {
            flush_turbo3d_items(rdram, entry, batch, count);
        }
    }
}

} // namespace

// check_object_collisions (object): the first object in list order that the
// object tests for and touches (by the octagonal distance estimate in x and z)
// is reported to both, each when it asks for contact calls.
extern "C" void check_object_collisions(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t self = a0(ctx);
    const int16_t tests = read(rdram, self, game_object::test_mask);
    for (uint32_t other = read(rdram, object_list); other != 0; other = read(rdram, other, game_object::next)) {
        if (other == self || (tests & read(rdram, other, game_object::class_mask)) == 0) {
            continue;
        }
        const uint32_t dx = separation(rdram, self, other, game_object::position[0]);
        const uint32_t dz = separation(rdram, self, other, game_object::position[2]);
        const uint32_t shorter = dx < dz ? dx : dz;
        const uint32_t distance = dx + dz - (shorter >> 1);
        const uint32_t radii = static_cast<uint32_t>(read(rdram, self, game_object::radius)) +
                               static_cast<uint32_t>(read(rdram, other, game_object::radius));
        const int32_t gap = static_cast<int32_t>(distance - radii);
        if (gap > 0) {
            continue;
        }
        if ((read(rdram, self, game_object::callback_flags) & calls_on_contact) != 0) {
            collide(rdram, ctx, self, other);
        }
        if ((read(rdram, other, game_object::callback_flags) & calls_on_contact) != 0) {
            collide(rdram, ctx, other, self);
        }
        return;
    }
}

// update_all_game_objects: one pass over the object list from the highest
// priority down, then the draw list flush.
extern "C" void update_all_game_objects(uint8_t* rdram, morvex_context* ctx) {
    GuestFrame frame(ctx, 32);
    write(rdram, draw_list, 0);
    uint32_t object = read(rdram, object_list);
    while (object != 0) {
        if (read(rdram, object, game_object::test_mask) != 0) {
            call_game(rdram, ctx, check_object_collisions, object);
        }
        const uint32_t flags = read(rdram, object, game_object::flags);
        if ((flags & flag_remove) == 0) {
            CallArguments(rdram, ctx).u32(object);
            call_function(rdram, ctx, read(rdram, object, game_object::update));
            object = read(rdram, object, game_object::next);
        } else if ((flags & flag_hidden) == 0) {
            // One more turn hidden (collision-tested again) before it goes.
            write(rdram, object, game_object::flags, flags | flag_hidden);
        } else {
            object = remove(rdram, ctx, object);
        }
    }
    flush_draw_list(rdram);
}
