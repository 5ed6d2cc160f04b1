#pragma once
// Cutting a batch of more than 16 vertices into runs of triangles whose
// vertices fit the 16 vertex slots of one load, as both model builders do.

#include <cstdint>
#include <vector>

#include "morvex_abi/context.h"

namespace quellmar::models {

inline constexpr uint32_t window_vertices = 16;
inline constexpr uint32_t triangle_bytes = 6; // three u16 vertex numbers

struct VertexWindow {
    uint32_t first_vertex;
    uint32_t vertex_count;
    uint32_t triangles; // N64 address of the run's first triangle
    uint32_t triangle_count;
};

// The windows of `count` triangles from `triangles`, the first starting no
// higher than `bound`. A triangle that fits no window starting where the next
// one must start (its vertex numbers lie more than 15 apart, or below earlier
// ones) is skipped with a line, where the game would loop for ever.
std::vector<VertexWindow> split_into_windows(uint8_t* rdram, morvex_context* ctx, uint32_t triangles, uint32_t bound,
                                             uint32_t count);

} // namespace quellmar::models
