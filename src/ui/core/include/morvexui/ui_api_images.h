#pragma once
// The image functions mod code imports by name: turn pixels or an encoded image
// file in emulated memory into a numbered texture, show a texture in an image
// element, point an element at another texture, destroy a texture. Texture n is
// the image name "?/mod_api/<n>". The exports run on game threads; each is an
// extended export, told by the mod loader's shim which mod calls it: a texture
// is destroyed only by the mod that made it, and an image view is made only in
// a context the calling mod made.
#include "morvex_abi/context.h"

#include <cstdint>
#include <string>

namespace morvexui {

// Registers the five exports, in order, with the runtime's extended base export table.
void register_ui_image_exports();

std::string mod_texture_name(uint32_t texture);

// Largest width or height of a mod texture: the GPU's common limit.
inline constexpr uint32_t max_mod_texture_side = 16384;

} // namespace morvexui

extern "C" {
void morvexui_create_texture_rgba32(uint8_t* rdram, morvex_context* ctx, uint64_t mod_index);
void morvexui_create_texture_image_bytes(uint8_t* rdram, morvex_context* ctx, uint64_t mod_index);
void morvexui_destroy_texture(uint8_t* rdram, morvex_context* ctx, uint64_t mod_index);
void morvexui_create_imageview(uint8_t* rdram, morvex_context* ctx, uint64_t mod_index);
void morvexui_set_imageview_texture(uint8_t* rdram, morvex_context* ctx, uint64_t mod_index);
}
