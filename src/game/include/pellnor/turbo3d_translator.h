#pragma once
// The game draws part of its frames (flat quads, fades, some models) with the
// SDK's Turbo3D microcode, whose task is a list of objects, not a display
// list. The translator rewrites such a task into a display list of the game's
// standard F3D microcode in RDRAM above the game's 8 MiB, keeping Turbo3D's
// meaning: each vertex is transformed by the matrix of the object that loaded
// it, and triangles may use vertices loaded by earlier objects. Gfx Thread
// only.

#include <cstdint>

namespace quellmar {

// Where the translation lives (RDRAM offsets).
inline constexpr uint32_t turbo3d_identity_address = 0xBFFF00;
inline constexpr uint32_t turbo3d_list_address = 0xC00000;
// The last slot of the list area, kept for the end command.
inline constexpr uint32_t turbo3d_end_slot = 0xDFFFF8;
inline constexpr uint32_t turbo3d_scratch_start = 0xE00000;
inline constexpr uint32_t turbo3d_scratch_end = 0xF00000;

// Object state flags.
inline constexpr uint8_t turbo3d_no_matrix = 0x01;
inline constexpr uint8_t turbo3d_no_xfm = 0x02;
inline constexpr uint8_t turbo3d_xfm_only = 0x04;

// The notices the translator prints only a few times per process.
struct Turbo3DNotices {
    bool xfm_only_reported = false;
    uint32_t no_xfm_reported = 0;
};

// Translates the object list at `list_address` (masked to 24 bits) of
// `list_size` bytes; returns the RDRAM offset of the translated list, always
// 0xC00000. Lines go to standard error; the notices are the process's own.
uint32_t translate_turbo3d(uint8_t* rdram, uint32_t list_address, uint32_t list_size);
// The same with the caller's notices.
uint32_t translate_turbo3d(uint8_t* rdram, uint32_t list_address, uint32_t list_size, Turbo3DNotices& notices);

} // namespace quellmar
