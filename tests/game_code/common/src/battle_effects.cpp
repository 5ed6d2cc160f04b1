#include "game_test/battle_effects.h"

#include <algorithm>
#include <bit>

#include "game_common/memory.h"
#include "game_fighting/functions.h"
#include "game_fighting/memory_map.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "game_test/model_file_builder.h"

namespace quellmar::test {

namespace {

constexpr int16_t dust_priority = 0x1000;

// A strip of triangles between two edges' vertices, each edge in order: a
// triangle takes the next vertex of whichever edge has come less far (by
// its share of the edge), so the strip has as many triangles as vertices
// less two. Turbo3D triangles: three vertex numbers and a zero flag byte.
std::vector<uint8_t> strip(const std::vector<uint8_t>& first, const std::vector<uint8_t>& second) {
    std::vector<uint8_t> bytes;
    size_t i = 0, j = 0;
    const size_t f = first.size() - 1, s = second.size() - 1;
    while (i < f || j < s) {
        const bool first_behind = j == s || (i < f && (i + 1) * s <= (j + 1) * f);
        if (first_behind) {
            bytes.insert(bytes.end(), {first[i], first[i + 1], second[j], 0});
            i++;
        } else {
            bytes.insert(bytes.end(), {first[i], second[j + 1], second[j], 0});
            j++;
        }
    }
    return bytes;
}

uint32_t place_strip(SyntheticCartridge& cartridge, const std::vector<uint8_t>& first,
                     const std::vector<uint8_t>& second) {
    const std::vector<uint8_t> bytes = strip(first, second);
    const uint32_t at = cartridge.reserve(static_cast<uint32_t>(bytes.size()));
    cartridge.memory().write_bytes(at, bytes);
    return at;
}

// The motion trails' triangle lists, by a segment's vertex count: the first
// segment has four vertices of the first edge (0 to 3) and the rest of the
// second; every later one starts with the previous one's last of each edge
// (0 and 1), then up to four more of the first edge (2 to 5) and the rest
// of the second.
void install_trail_triangles(SyntheticCartridge& cartridge) {
    constexpr uint8_t most = 10;
    for (uint8_t count = 5; count <= 8; count++) {
        std::vector<uint8_t> second;
        for (uint8_t v = 4; v < count; v++) second.push_back(v);
        cartridge.memory().set_u32(kernel::trail_triangles_first[count].address,
                                   place_strip(cartridge, {0, 1, 2, 3}, second));
    }
    for (uint8_t count = 3; count <= most; count++) {
        std::vector<uint8_t> first = {0};
        for (uint8_t v = 2; v < std::min<uint8_t>(count, 6); v++) first.push_back(v);
        std::vector<uint8_t> second = {1};
        for (uint8_t v = 6; v < count; v++) second.push_back(v);
        cartridge.memory().set_u32(kernel::trail_triangles_next[count].address,
                                   place_strip(cartridge, first, second));
    }
}

} // namespace

// Every frame the same square in the model's xy plane, which the sprite's
// rotation turns toward the camera.
ModelFile dust_model() {
    constexpr int16_t h = dust_half_size;
    ModelFile model;
    model.format = 2;
    model.nodes.assign(dust_frames, square_node({{{-h, -h, 0}, {h, -h, 0}, {-h, h, 0}, {h, h, 0}}}));
    model.textures = {patterned_texture(4)};
    model.colours_4bit = texture_palette(4, dust_colour);
    return model;
}

void install_battle_effects(SyntheticCartridge& cartridge) {
    // The footstep dust's properties: its sprite, and the fade that steps its
    // frame every third frame and removes it at the last.
    auto& memory = cartridge.memory();
    const uint32_t properties = fighting::footstep_dust.address;
    memory.set_u32(properties + kernel::model_properties::name.offset, cartridge.string("DUST"));
    memory.set_u32(properties + kernel::model_properties::task.offset,
                   cartridge.names(fighting::address_of::func_8002FA98));
    memory.set_u16(properties + kernel::model_properties::priority.offset, dust_priority);
    cartridge.add_file("BATTLE", {"DUST", file_type::sprite3d, cartridge.model_file(dust_model())});
    install_trail_triangles(cartridge);
    // The trails' edges are smoothed by a Catmull-Rom spline: the span
    // between the window's middle two points, the cubic's coefficients A, B,
    // C, D from the four points oldest first.
    constexpr float catmull_rom[16] = {-0.5f, 1.5f, -1.5f, 0.5f, 1.0f, -2.5f, 2.0f, -0.5f,
                                       -0.5f, 0.0f, 0.5f,  0.0f, 0.0f, 1.0f,  0.0f, 0.0f};
    for (uint32_t i = 0; i < 16; i++) {
        memory.set_u32(models::spline_basis[i].address, std::bit_cast<uint32_t>(catmull_rom[i]));
    }
}

std::vector<uint32_t> trail_segments(uint8_t* rdram, uint32_t side) {
    const uint32_t trail = fighting::player_records.address + side * fighting::player_record::size +
                           fighting::player_record::trail_0.offset;
    std::vector<uint32_t> segments;
    for (int32_t s = 0; s < read(rdram, trail, kernel::motion_trail::segment_count); s++) {
        segments.push_back(trail + kernel::motion_trail::segments.offset + kernel::trail_segment::size * s);
    }
    return segments;
}

std::vector<uint32_t> drawn_trail_segments(uint8_t* rdram, uint32_t side) {
    std::vector<uint32_t> drawn;
    for (uint32_t segment : trail_segments(rdram, side)) {
        if (read(rdram, segment, kernel::trail_segment::life) > 0) drawn.push_back(segment);
    }
    return drawn;
}

std::vector<uint32_t> drawn_dust(uint8_t* rdram) {
    std::vector<uint32_t> dust;
    for (uint32_t object = read(rdram, kernel::object_list); object != 0;
         object = read(rdram, object, kernel::game_object::next)) {
        if (read(rdram, object, kernel::game_object::update) == models::address_of::sprite3d_update &&
            read(rdram, object, kernel::game_object::timer) > 0) {
            dust.push_back(object);
        }
    }
    return dust;
}

} // namespace quellmar::test
