#pragma once
// The game-object flag bits (object +0x80) the model code reads and writes.

#include <cstdint>

namespace quellmar::models::object_flags {

inline constexpr uint32_t not_updated = 0x4;         // tasks only
inline constexpr uint32_t root_motion = 0x400;       // the root's motion moves the object
inline constexpr uint32_t low_depth = 0x800;         // depth keys biased by -10000
inline constexpr uint32_t translucent = 0x2000;      // colour and alpha applied; translucent render modes
inline constexpr uint32_t zbuffer_frozen = 0x4000;   // z-buffer flags not switched
inline constexpr uint32_t root_motion_held = 0x8000; // root motion does not move the object
inline constexpr uint32_t root_x_motion = 0x20000;
inline constexpr uint32_t keeps_rotation = 0x80000;  // a 3D sprite does not face the camera
inline constexpr uint32_t reference_step = 0x100000; // the next root z step only takes the reference
inline constexpr uint32_t always_on_screen = 0x200000;
inline constexpr uint32_t flip_pending = 0x400000;
inline constexpr uint32_t flipped = 0x800000;
inline constexpr uint32_t second_view = 0x1000000;      // drawn with the second view-projection
inline constexpr uint32_t deferred_entries = 0x2000000; // its draw entries go to the deferred list
inline constexpr uint32_t facing_correction = 0x8000000;
inline constexpr uint32_t all_nodes_zbuffered = 0x10000000;
inline constexpr uint32_t zbuffer_forced_off = 0x40000000;
inline constexpr uint32_t faces_camera = 0x80000000u;

// A half turn of a 12-bit yaw, kept in -0xBFF..0x400 as the game stores it.
inline int16_t half_turned(int16_t yaw) { return static_cast<int16_t>(0x400 - ((0xC00 - yaw) & 0xFFF)); }

} // namespace quellmar::models::object_flags
