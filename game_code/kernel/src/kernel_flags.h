#pragma once
// The flag bits several kernel routines share: a game object's flags (+0x80),
// the mode flags, the frame options and a background layer's flags.

#include <cstdint>

namespace quellmar::kernel {

// game_object::flags.
inline constexpr uint32_t flag_has_model = 0x1;
inline constexpr uint32_t flag_hidden = 0x4;
inline constexpr uint32_t flag_remove = 0x10;
inline constexpr uint32_t flag_owns_light = 0x20000000u;

// mode_flags.
inline constexpr uint16_t flag_end_requested = 0x0001;
inline constexpr uint16_t flag_start_checks_off = 0x0004;
inline constexpr uint16_t flag_keep_screen = 0x0800;
inline constexpr uint16_t flag_entry_over = 0x1000;

// frame_options.
inline constexpr uint32_t option_list_c = 0x2;
inline constexpr uint32_t option_dark = 0x10;

// bg_layer::flags: drawn in the foreground list.
inline constexpr uint32_t flag_foreground = 0x2;

} // namespace quellmar::kernel
