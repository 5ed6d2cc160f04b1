#include "pellnor/hud_list_rewrite.h"

#include <cstdio>

#include "pellnor/gbi_matrix.h"
#include "rdram_commands.h"

namespace quellmar {

namespace {

using rdram_commands::word;

constexpr uint32_t max_scanned_commands = 8192;
constexpr uint32_t quad_bytes = 64;
constexpr uint32_t end_list = 0xB8;
constexpr uint32_t texture_rectangle = 0xE4;

// Screen x 0…320 and y 0…240 to −1…1 and 1…−1, depth unchanged, w = 160.
constexpr double projection[4][4] = {{1, 0, 0, 0}, {0, -4.0 / 3.0, 0, 0}, {0, 0, 1, 0}, {-160, 160, 0, 160}};
// Scale and translation (640, 480, 511, 0) each.
constexpr uint32_t viewport_words[4] = {0x028001E0, 0x01FF0000, 0x028001E0, 0x01FF0000};

struct Command {
    uint32_t w0;
    uint32_t w1;
};

constexpr Command prologue[] = {
    {0x03800010, hud_viewport_address},   // viewport
    {0x01030040, hud_projection_address}, // projection: load
    {0x01020040, hud_identity_address},   // model view: load the identity
    {0xB6000000, 0xFFFFFFFF},             // clear every geometry-mode bit
    {0xBB000001, 0xFFFFFFFF},             // texture on, tile 0, both scales 0xFFFF
    {0xBA001402, 0x00000000},             // cycle type: one cycle
    {0xBA000C02, 0x00000000},             // texture filter: point
    {0xBA001301, 0x00080000},             // perspective correction on
    {0xFC121824, 0xFF33FFFF},             // colour and alpha = TEXEL0 × SHADE
    {0xB900031D, 0x0F0A4000},             // render mode
    {0xB9000002, 0x00000001},             // alpha compare: threshold
};

constexpr Command epilogue[] = {
    {0xBA001402, 0x00200000}, // cycle type: copy
    {0xBA000C02, 0x00002000}, // texture filter: bilinear
    {0xBA001301, 0x00000000}, // perspective correction off
    {0xFCFFFFFF, 0xFFFE793C}, // colour and alpha = SHADE
    {0xB900031D, 0x0F0A7008}, // render mode
    {0xBB000000, 0xFFFFFFFF}, // texture off
    {0xB8000000, 0x00000000}, // end of list
};

bool holds_texture_rectangle(uint8_t* rdram, uint32_t list) {
    for (uint32_t j = 0; j < max_scanned_commands; ++j) {
        const uint32_t opcode = word(rdram, list + 8 * j) >> 24;
        if (opcode == end_list) return false;
        if (opcode == texture_rectangle) return true;
    }
    return false;
}

void write_vertex(uint8_t* rdram, uint32_t address, uint32_t x, uint32_t y, uint32_t st) {
    rdram_commands::set_word(rdram, address, (x << 16) | (y & 0xFFFF));
    rdram_commands::set_word(rdram, address + 4, 0); // z 0, vertex flag 0
    rdram_commands::set_word(rdram, address + 8, st);
    rdram_commands::set_word(rdram, address + 12, 0xFFFFFFFF); // white, opaque
}

// The four corners of a copy-mode rectangle (whose dsdx of 4.0 steps one texel
// per pixel) at `quad`, and the commands drawing them as two triangles.
bool rewrite_rectangle(uint8_t* rdram, rdram_commands::CommandWriter& out, uint32_t quad, Command rectangle,
                       uint32_t st, uint32_t steps) {
    const uint32_t ulx = (rectangle.w1 >> 14) & 0x3FF;
    const uint32_t uly = (rectangle.w1 >> 2) & 0x3FF;
    const uint32_t lrx = (rectangle.w0 >> 14) & 0x3FF;
    const uint32_t lry = (rectangle.w0 >> 2) & 0x3FF;
    const int32_t width = int32_t(lrx) - int32_t(ulx) + 1;
    const int32_t height = int32_t(lry) - int32_t(uly) + 1;
    const double dsdx = int16_t(steps >> 16);
    const double dtdy = int16_t(steps & 0xFFFF);
    // 10.5 units; the fraction is dropped toward zero.
    const uint32_t ds = uint32_t(int32_t(dsdx / 4096.0 * width * 32 + 0.5));
    const uint32_t dt = uint32_t(int32_t(dtdy / 1024.0 * height * 32 + 0.5));
    const uint32_t right_st = st + (ds << 16);
    write_vertex(rdram, quad, ulx, uly, st);
    write_vertex(rdram, quad + 16, lrx + 1, uly, right_st);
    write_vertex(rdram, quad + 32, ulx, lry + 1, (st & 0xFFFF0000u) | ((st + dt) & 0xFFFF));
    write_vertex(rdram, quad + 48, lrx + 1, lry + 1, (right_st & 0xFFFF0000u) | ((st + dt) & 0xFFFF));
    return out.emit(0x04300040, quad) &&     // four vertices into slots 0-3
           out.emit(0xBF000000, 0x00000A14) && // triangle 0, 1, 2
           out.emit(0xBF000000, 0x000A1E14);   // triangle 1, 3, 2
}

bool rewrite(uint8_t* rdram, uint32_t list) {
    write_mtx(rdram, hud_projection_address, projection);
    write_mtx(rdram, hud_identity_address, identity_matrix);
    for (uint32_t i = 0; i < 4; ++i) rdram_commands::set_word(rdram, hud_viewport_address + 4 * i, viewport_words[i]);
    rdram_commands::CommandWriter out(rdram, hud_list_address, hud_list_last_slot);
    for (const Command& command : prologue) out.emit(command.w0, command.w1);

    uint32_t quad = hud_quads_start;
    for (uint32_t at = list;; at += 8) {
        const Command command{word(rdram, at), word(rdram, at + 4)};
        const uint32_t opcode = command.w0 >> 24;
        if (opcode == end_list) break;
        if (opcode != texture_rectangle) {
            if (!out.emit(command.w0, command.w1)) return false;
            continue;
        }
        if (quad + quad_bytes > hud_quads_end ||
            !rewrite_rectangle(rdram, out, quad, command, word(rdram, at + 12), word(rdram, at + 20))) {
            return false;
        }
        quad += quad_bytes;
        at += 16;
    }
    for (const Command& command : epilogue) {
        if (!out.emit(command.w0, command.w1)) return false;
    }
    return true;
}

} // namespace

uint32_t rewrite_2d_list(uint8_t* rdram, uint32_t list_address) {
    const uint32_t list = list_address & 0x3FFFF8;
    if (!holds_texture_rectangle(rdram, list)) return 0;
    if (!rewrite(rdram, list)) {
        std::fprintf(stderr, "[quellmar] HUD rewrite ran out of room, the HUD list is drawn as it is\n");
        return 0;
    }
    return hud_list_address;
}

} // namespace quellmar
