#pragma once
// The Turbo3D objects a frame drew for its models: each node's state (its
// fixed-point matrix from model to clip space, its render state and other
// modes) with its vertices and triangles, as the frame's sorted draw list
// leads to them.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "texture_modes.h"

namespace quellmar::test {

struct NodeVertex {
    double x = 0, y = 0, z = 0;
    double s = 0, t = 0; // in texels
    std::array<double, 4> rgba{};
};

struct NodeObject {
    uint32_t state = 0;
    double matrix[16] = {};
    uint32_t render_state = 0;
    uint32_t othermode_high = 0, othermode_low = 0;
    uint32_t rdp_commands = 0; // its RDP command list, or 0
    std::vector<NodeVertex> vertices;
    std::vector<std::array<uint8_t, 3>> triangles;
};

struct DrawnModel {
    uint32_t record = 0; // the model record its draw entry belongs to
    std::vector<NodeObject> objects;
};

// Whether `bytes` from `address` lie in the game's RDRAM.
bool in_rdram(uint32_t address, uint32_t bytes);

// The frame's draw list in order; what lies outside RDRAM is left out and
// named in `problems`.
std::vector<DrawnModel> drawn_models(uint8_t* rdram, std::vector<std::string>& problems);

// Follows the commands of a list from `address` (an F3D display list to its
// end, or an RDP command list to its zero command; none at 0); what lies
// outside RDRAM is not read.
void follow_commands(uint8_t* rdram, uint32_t address, TextureModes& modes);

// The 4 x 4 fixed-point matrix (16.16, integer halves first) at `address`.
void fixed_matrix(uint8_t* rdram, uint32_t address, double (&matrix)[16]);
// The 4 x 4 float matrix at `address`.
void float_matrix(uint8_t* rdram, uint32_t address, double (&matrix)[16]);

} // namespace quellmar::test
