// Per-node depth testing of a model instance: the wanted flags, their forcing
// off while the display flags ask for it, and the post-render hook that writes
// them into the node states.

#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "game_sdk/functions.h"
#include "model_records.h"
#include "object_flags.h"

using namespace quellmar;
using namespace quellmar::models;
namespace game_object = kernel::game_object;

namespace {

constexpr uint32_t display_zbuffer_off = 0x10; // the frame draws every model without depth test
constexpr uint32_t display_zbuffer_was_off = 0x8;

uint32_t flags_of(uint8_t* rdram, uint32_t object) { return read(rdram, object, game_object::flags); }

void set_all(uint8_t* rdram, uint32_t object, uint8_t value) {
    const uint32_t record = record_of(rdram, object);
    for (int32_t i = 0; i < node_count_of(rdram, record); i++) {
        write(rdram, record, model_record::node_zbuffer[static_cast<uint32_t>(i)], value);
    }
}

void copy_flags(uint8_t* rdram, morvex_context* ctx, uint32_t record, FieldArray<uint8_t, 30> to,
                FieldArray<uint8_t, 30> from) {
    call_game(rdram, ctx, memcpy_morvex, record + to.offset, record + from.offset,
              static_cast<uint32_t>(node_count_of(rdram, record)));
}

void register_hook(uint8_t* rdram, morvex_context* ctx, uint32_t object) {
    call_game(rdram, ctx, set_post_render_hook, address_of::func_80034860, object);
}

void switch_state(uint8_t* rdram, morvex_context* ctx, uint32_t state, bool depth_test, uint32_t flags) {
    if (depth_test) {
        call_game(rdram, ctx, batch_set_zb_on, state, flags & object_flags::translucent);
    } else {
        call_game(rdram, ctx, batch_set_zb_off, state, flags & object_flags::zbuffer_forced_off,
                  flags & object_flags::translucent);
    }
}

} // namespace

// func_800349F0 (object): every node drawn with depth test.
extern "C" void func_800349F0(uint8_t* rdram, morvex_context* ctx) { set_all(rdram, a0(ctx), 1); }

// func_80034A58 (object): every node drawn without depth test.
extern "C" void func_80034A58(uint8_t* rdram, morvex_context* ctx) { set_all(rdram, a0(ctx), 0); }

// func_80034C18 (object, n bytes): the wanted flags; while the display flags
// force depth testing off they are also what the forcing restores.
extern "C" void func_80034C18(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t bytes = a1(ctx);
    const uint32_t record = record_of(rdram, object);
    const uint32_t count = static_cast<uint32_t>(node_count_of(rdram, record));
    call_game(rdram, ctx, memcpy_morvex, record + model_record::node_zbuffer.offset, bytes, count);
    if ((read(rdram, kernel::frame_options) & display_zbuffer_off) != 0) {
        call_game(rdram, ctx, memcpy_morvex, record + model_record::node_zbuffer_applied.offset, bytes, count);
    }
}

// func_80034AB8 (object): registers the hook when the flags to apply change:
// forced off (the wanted flags saved), released (restored), or changed.
extern "C" void func_80034AB8(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t record = record_of(rdram, object);
    const uint32_t display = read(rdram, kernel::frame_options);
    const uint32_t flags = flags_of(rdram, object);
    const bool forced = (flags & object_flags::zbuffer_forced_off) != 0;
    if ((display & display_zbuffer_off) != 0) {
        if (!forced) {
            copy_flags(rdram, ctx, record, model_record::node_zbuffer_applied, model_record::node_zbuffer);
            call_game(rdram, ctx, func_80034A58, object);
            register_hook(rdram, ctx, object);
            write(rdram, object, game_object::flags, flags_of(rdram, object) | object_flags::zbuffer_forced_off);
            set_bits(rdram, kernel::frame_options, display_zbuffer_was_off);
        }
        return;
    }
    if (forced) {
        if (read(rdram, zbuffer_restore_held) != 0) {
            write(rdram, kernel::frame_options,
                  read(rdram, kernel::frame_options) & ~(display_zbuffer_was_off | display_zbuffer_off));
            return;
        }
        copy_flags(rdram, ctx, record, model_record::node_zbuffer, model_record::node_zbuffer_applied);
        register_hook(rdram, ctx, object);
        write(rdram, object, game_object::flags, flags_of(rdram, object) & ~object_flags::zbuffer_forced_off);
        // The nodes test depth again: the frame driver must clear the depth
        // buffer again, or later frames test against the depths of earlier ones.
        write(rdram, kernel::frame_options, read(rdram, kernel::frame_options) & ~display_zbuffer_was_off);
        return;
    }
    for (int32_t i = 0; i < node_count_of(rdram, record); i++) {
        const uint32_t k = static_cast<uint32_t>(i);
        if (read(rdram, record, model_record::node_zbuffer[k]) !=
            read(rdram, record, model_record::node_zbuffer_applied[k])) {
            copy_flags(rdram, ctx, record, model_record::node_zbuffer_applied, model_record::node_zbuffer);
            register_hook(rdram, ctx, object);
            return;
        }
    }
}

// func_80034860 (object), a post-render hook: every node's states (its two
// own and the template's further ones, which every instance shares) drawn
// with or without depth test. v0 = 0: the hook runs once.
extern "C" void func_80034860(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t record = record_of(rdram, object);
    const uint32_t templ = read(rdram, record, model_record::model_template_ptr);
    const bool skipped = read(rdram, kernel::zbuffer_skipped) != 0;
    for (int32_t i = 0; i < node_count_of(rdram, record); i++) {
        const uint32_t k = static_cast<uint32_t>(i);
        const bool depth_test = read(rdram, record, model_record::node_zbuffer[k]) != 0 && !skipped;
        const uint32_t flags = flags_of(rdram, object);
        switch_state(rdram, ctx, node_state(record, 0, k), depth_test, flags);
        switch_state(rdram, ctx, node_state(record, 1, k), depth_test, flags);
        const uint32_t states = read(rdram, templ, model_template::node_states[k]);
        const uint32_t count = read(rdram, templ, model_template::node_object_counts[k]);
        for (uint32_t j = 1; j < count; j++) {
            switch_state(rdram, ctx, states + kernel::turbo3d_state::size * j, depth_test, flags);
        }
    }
    return_u32(ctx, 0);
}
