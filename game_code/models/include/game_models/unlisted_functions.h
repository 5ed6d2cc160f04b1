#pragma once
// Functions of the game whose N64 address is not known, in the translated
// form: nothing in the game reaches them through an address (the folder loader
// dispatches to its loaders by file type in code), so they stand outside the
// function table.

#include <cstdint>

#include "morvex_abi/context.h"

extern "C" {
// Math: a second absolute value and a 16.16 interpolation.
void abs2(uint8_t* rdram, morvex_context* ctx);
void lerp16(uint8_t* rdram, morvex_context* ctx);
// Camera: the default view of a new camera and the move of the world's origin
// under the target.
void camera_default_view(uint8_t* rdram, morvex_context* ctx);
void camera_reset_origin(uint8_t* rdram, morvex_context* ctx);
// Loaders by file type.
void asset_load_tex(uint8_t* rdram, morvex_context* ctx);
void asset_load_sfx(uint8_t* rdram, morvex_context* ctx);
void asset_load_mov(uint8_t* rdram, morvex_context* ctx);
void asset_load_oc(uint8_t* rdram, morvex_context* ctx);
void asset_load_sym(uint8_t* rdram, morvex_context* ctx);
void asset_load_vox(uint8_t* rdram, morvex_context* ctx);
void asset_load_sp3(uint8_t* rdram, morvex_context* ctx);
void asset_reload_sp3(uint8_t* rdram, morvex_context* ctx);
void asset_load_k3(uint8_t* rdram, morvex_context* ctx);
void asset_reload_k3(uint8_t* rdram, morvex_context* ctx);
void asset_load_k4(uint8_t* rdram, morvex_context* ctx);
// Models: the vertex and triangle totals of a model asset, and the centroid
// of a template's node (the one-node draw groups of k2 and k5 templates).
void model_asset_get_total_vertex_count(uint8_t* rdram, morvex_context* ctx);
void model_asset_get_total_triangle_count(uint8_t* rdram, morvex_context* ctx);
void model_node_centroid_2(uint8_t* rdram, morvex_context* ctx);
}
