#include "game_test/battle_effects.h"

#include "game_common/memory.h"
#include "game_fighting/functions.h"
#include "game_fighting/memory_map.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_test/model_file_builder.h"

namespace quellmar::test {

namespace {

constexpr int16_t dust_priority = 0x1000;

// Every frame the same square in the model's xy plane, which the sprite's
// rotation turns toward the camera.
ModelFile dust_model() {
    constexpr int16_t h = dust_half_size;
    ModelFile model;
    model.format = 2;
    model.nodes.assign(dust_frames, square_node({{{-h, -h, 0}, {h, -h, 0}, {-h, h, 0}, {h, h, 0}}}));
    model.textures = {plain_texture(4)};
    model.colours_4bit = {0, dust_colour};
    return model;
}

} // namespace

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
