#pragma once
// Writing the frame's lists: two-word display-list commands and 16-byte
// Turbo3D object records appended at the cursors of the graphics buffer being
// built, with the command words the drawing code of the kernel and the models shares.

#include <cstdint>

#include "game_common/memory.h"

namespace quellmar {

// The RSP and RDP see physical addresses: KSEG0 minus 0x80000000, modulo 2^32.
inline constexpr uint32_t physical(uint32_t address) { return address - 0x80000000u; }

inline constexpr uint32_t gbi_call_list = 0x06000000u;
inline constexpr uint32_t gbi_end_list = 0xB8000000u;
inline constexpr uint32_t gbi_pipe_sync = 0xE7000000u;
inline constexpr uint32_t gbi_tile_sync = 0xE8000000u;
inline constexpr uint32_t gbi_load_sync = 0xE6000000u;
inline constexpr uint32_t gbi_full_sync = 0xE9000000u;
inline constexpr uint32_t gbi_cycle_type = 0xBA001402u;
inline constexpr uint32_t cycle_fill = 0x00300000u;
inline constexpr uint32_t cycle_copy = 0x00200000u;
inline constexpr uint32_t gbi_fill_colour = 0xF7000000u;
inline constexpr uint32_t gbi_fill_rectangle = 0xF6000000u;
inline constexpr uint32_t gbi_combine = 0xFCFFFFFFu;
inline constexpr uint32_t combine_shade = 0xFFFE793Cu;      // shade colour and alpha in both cycles
inline constexpr uint32_t gbi_prim_colour = 0xFA000000u;    // the colour in the second word
inline constexpr uint32_t gbi_load_modelview = 0x01020040u; // a 64-byte model-view matrix, loaded, not pushed

// Appends one command at the cursor and moves the cursor on by 8.
inline void emit(uint8_t* rdram, Global<uint32_t> cursor, uint32_t w0, uint32_t w1) {
    const uint32_t at = read(rdram, cursor);
    write_u32(rdram, at, w0);
    write_u32(rdram, at + 4, w1);
    write(rdram, cursor, at + 8);
}

// Appends one Turbo3D object {global state, object state, vertices, triangles}
// and moves the cursor on by 16.
inline void emit_object(uint8_t* rdram, Global<uint32_t> cursor, uint32_t global_state, uint32_t state,
                        uint32_t vertices, uint32_t triangles) {
    const uint32_t at = read(rdram, cursor);
    write_u32(rdram, at, global_state);
    write_u32(rdram, at + 4, state);
    write_u32(rdram, at + 8, vertices);
    write_u32(rdram, at + 12, triangles);
    write(rdram, cursor, at + 16);
}

// A fill rectangle from (0, 0) to (x1, y1), both inclusive.
inline void emit_fill_from_origin(uint8_t* rdram, Global<uint32_t> cursor, uint32_t x1, uint32_t y1) {
    emit(rdram, cursor, gbi_fill_rectangle | ((x1 & 0x3FF) << 14) | ((y1 & 0x3FF) << 2), 0);
}

// A colour as a 16-bit RGBA5551 fill value, opaque, repeated in both halves
// of the fill-colour word.
inline uint32_t fill_word_rgba5551(uint32_t red, uint32_t green, uint32_t blue) {
    const uint32_t value = ((red << 8) & 0xF800) | ((green << 3) & 0x7C0) | ((blue >> 2) & 0x3E) | 1;
    return value << 16 | value;
}

} // namespace quellmar
