// The battle HUD's health bars: a worker that crops each bar as its fighter
// loses health and draws a translucent drain quad over the lost part, which
// stays a while and then shrinks a pixel a frame.

#include "game_common/call.h"
#include "game_fighting/memory_map.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_modes/memory_map.h"
#include "quad_state.h"

using namespace quellmar;
using namespace quellmar::kernel;

namespace {

constexpr uint32_t option_no_drain_quads = 0x1;
constexpr int16_t drain_hold_frames = 30;
constexpr int32_t bar_1_screen_x = 35;
constexpr int32_t bar_2_screen_x = 217;
constexpr uint32_t vertex_bytes = 16;
constexpr uint32_t quad_block_bytes = 64; // four vertices per framebuffer

// The x of vertex v in the quad block of framebuffer f, in quarter pixels.
uint32_t vertex_x(uint32_t quad, uint32_t framebuffer, uint32_t v) {
    return quad + quad_block_bytes * framebuffer + vertex_bytes * v;
}
int16_t x_of(uint8_t* rdram, uint32_t at) { return read_s16(rdram, at); }
void set_x(uint8_t* rdram, uint32_t quad, uint32_t framebuffer, uint32_t v, int32_t x) {
    write_s16(rdram, vertex_x(quad, framebuffer, v), static_cast<int16_t>(x));
}

// One player's bar. The fixed edge of player 1's quad is on its right
// (vertices 1 and 3), of player 2's on its left (vertices 0 and 2).
struct Bar {
    uint32_t player;
    Global<int16_t> width;
    uint32_t quad;
    bool loses_on_left;
};

void draw_drain(uint8_t* rdram, morvex_context* ctx, const Bar& bar, uint32_t framebuffer) {
    call_game(rdram, ctx, func_80028990, bar.quad + quad_block_bytes * framebuffer);
}

void update_bar(uint8_t* rdram, morvex_context* ctx, const Bar& bar, uint32_t framebuffer) {
    const Global<int16_t> timer = hud_drain_timers[bar.player];
    const Global<int16_t> shown = hud_bar_lengths[bar.player];
    const uint32_t moving = bar.loses_on_left ? 0 : 1;
    const uint32_t fixed = bar.loses_on_left ? 1 : 0;
    const int32_t direction = bar.loses_on_left ? -1 : 1;

    if (read(rdram, timer) != 0) {
        draw_drain(rdram, ctx, bar, framebuffer);
        write(rdram, timer, static_cast<int16_t>(read(rdram, timer) - 1));
    } else if (read(rdram, bar.width) >= 1) {
        const int16_t width = static_cast<int16_t>(read(rdram, bar.width) - 1);
        write(rdram, bar.width, width);
        const int32_t edge = x_of(rdram, vertex_x(bar.quad, framebuffer, fixed)) + direction * 4 * width;
        set_x(rdram, bar.quad, framebuffer, moving, edge);
        set_x(rdram, bar.quad, framebuffer, moving + 2, edge);
        draw_drain(rdram, ctx, bar, framebuffer);
    }

    const int16_t length = static_cast<int16_t>(call_game(rdram, ctx, func_80028928, bar.player));
    if (length == read(rdram, shown)) {
        return;
    }
    const int16_t loss = static_cast<int16_t>(read(rdram, shown) - length);
    const int32_t hold = drain_hold_frames - read(rdram, timer) - read(rdram, bar.width);
    write(rdram, timer, static_cast<int16_t>(hold < 0 ? 0 : hold));
    const int16_t width = static_cast<int16_t>(read(rdram, bar.width) + loss);
    write(rdram, bar.width, width);

    const uint32_t part = read(rdram, hud_bar_parts[bar.player]);
    if (part != 0) {
        if (bar.loses_on_left) {
            write(rdram, part, sprite_part::left, read(rdram, part, sprite_part::left) + loss);
            write(rdram, part, sprite_part::x_offset, read(rdram, part, sprite_part::x_offset) + loss);
        } else {
            write(rdram, part, sprite_part::right, read(rdram, part, sprite_part::right) - loss);
        }
        // A bar never shows fewer than one column.
        const int32_t right = read(rdram, part, sprite_part::right);
        if (static_cast<uint32_t>(read(rdram, part, sprite_part::left)) >= static_cast<uint32_t>(right)) {
            write(rdram, part, sprite_part::left, right);
        }
        const int32_t x = bar.loses_on_left ? read(rdram, part, sprite_part::left) + bar_1_screen_x
                                            : read(rdram, part, sprite_part::right) + bar_2_screen_x;
        for (uint32_t f = 0; f < 2; f++) {
            set_x(rdram, bar.quad, f, fixed, x * 4);
            set_x(rdram, bar.quad, f, fixed + 2, x * 4);
            set_x(rdram, bar.quad, f, moving, x * 4 + direction * 4 * width);
            set_x(rdram, bar.quad, f, moving + 2, x * 4 + direction * 4 * width);
        }
    }
    draw_drain(rdram, ctx, bar, framebuffer);
    write(rdram, shown, length);
}

} // namespace

// func_80028928 (player): v0 = the fighter's health as a bar of 80 columns.
extern "C" void func_80028928(uint8_t* rdram, morvex_context* ctx) {
    const int16_t player = static_cast<int16_t>(a0(ctx));
    const uint32_t fighter = read_u32(rdram, fighting::player_records.address +
                                                 fighting::player_record::size * static_cast<uint32_t>(player));
    const uint32_t health = read_u16(rdram, fighter + game_object::health.offset);
    return_u32(ctx, ((health * 0x500000u) / 400u) >> 16);
}

// func_80028990 (four vertices): a drain quad over everything else of the
// frame, unless frame option 0x1 turns them off.
extern "C" void func_80028990(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t vertices = a0(ctx);
    if ((read(rdram, frame_options) & option_no_drain_quads) != 0) {
        return;
    }
    GuestFrame frame(ctx, 24);
    append_quad(rdram, ctx, render_translucent, vertices);
}

// func_80028AE4 (worker): both bars, once a frame.
extern "C" void func_80028AE4(uint8_t* rdram, morvex_context* ctx) {
    GuestFrame frame(ctx, 24);
    if (read(rdram, modes::round_end_flag) != 0) {
        write(rdram, hud_drain_timers[0], 0);
        write(rdram, hud_drain_timers[1], 0);
        write(rdram, hud_drain_width_1, 0);
        write(rdram, hud_drain_width_2, 0);
    }
    const uint32_t framebuffer = read(rdram, framebuffer_index);
    update_bar(rdram, ctx, Bar{0, hud_drain_width_1, hud_drain_quad_1.address, true}, framebuffer);
    update_bar(rdram, ctx, Bar{1, hud_drain_width_2, hud_drain_quad_2.address, false}, framebuffer);
}
