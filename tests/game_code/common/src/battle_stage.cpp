#include "game_test/battle_stage.h"

#include "game_kernel/memory_map.h"
#include "game_models/memory_map.h"
#include "game_modes/functions.h"
#include "game_modes/memory_map.h"
#include "game_test/battle_fighters.h"
#include "game_test/model_file_builder.h"

namespace quellmar::test {

namespace {

constexpr uint16_t first_battle_mode = 6; // + character
constexpr uint16_t unused_character = 5;  // never offered, it has no stage
constexpr uint32_t battle_runners[] = {
    modes::address_of::run_battle_brul_mode,    modes::address_of::run_battle_tovin_mode,
    modes::address_of::run_battle_kalvoris_mode, modes::address_of::run_battle_serathel_mode,
    modes::address_of::run_battle_ulla_mode,    modes::address_of::run_battle_vantrel_mode,
    modes::address_of::run_battle_pavra_mode,   modes::address_of::run_battle_merovin_mode,
    modes::address_of::run_battle_throde_mode,  modes::address_of::run_battle_bellaqor_mode,
};

// Names of the game's data the battle set-up reads.
constexpr uint32_t battle_folder_name = 0x80053EEC;
constexpr uint32_t practice_folder_name = 0x80053EF8;
constexpr uint32_t wait_folder_name = 0x80053ED8;
constexpr uint32_t wait_picture_name = 0x80053EE4;
constexpr uint32_t hit_spark_name = 0x80053EC0;
constexpr uint32_t block_spark_name = 0x80053ECC;
// Each runner's two pictures and the stage projection, 4-byte names from 0x80053F04.
constexpr uint32_t stage_names_first = 0x80053F04;
constexpr uint32_t stage_names_end = 0x80053FA4;
// The run's character's stage: back and front picture, projection.
constexpr uint32_t ulla_back_name = 0x80053F48;
constexpr uint32_t ulla_front_name = 0x80053F4C;
constexpr uint8_t keyed_index = 255;
constexpr uint32_t battle_camera_side_offset = 1024;
constexpr uint32_t spark_keys = 1;

// Each column of a stripe has its own palette entry, from `first_index` on:
// the first stripe's columns, then the second's.
Picture stage_picture(const StagePicture& stage, uint8_t first_index) {
    Picture picture{stage.width, stage.height, std::vector<uint8_t>(stage.width * stage.height), {}};
    for (uint32_t x = 0; x < stage.width; x++) {
        const uint32_t entry = first_index + (x / stage.stripe) % 2 * stage.stripe + x % stage.stripe;
        for (uint32_t y = 0; y < stage.height; y++) picture.indices[y * stage.width + x] = static_cast<uint8_t>(entry);
        picture.palette[entry] = stripe_colour(stage, x);
    }
    return picture;
}

} // namespace

// The grid's one cell: a kmd model of one node, a square in its xy plane that
// the grid's quarter turn lays on the ground (wound so that its face is seen
// from above), with a patterned 4-bit texture in shades of the floor's colour.
ModelFile floor_cell() {
    constexpr int16_t e = floor_half_extent;
    ModelFile cell;
    cell.format = 2;
    cell.nodes = {square_node({{{-e, -e, 0}, {-e, e, 0}, {e, -e, 0}, {e, e, 0}}})};
    cell.textures = {patterned_texture(4)};
    cell.colours_4bit = texture_palette(4, floor_colour);
    return cell;
}

// The sparks: flat squares facing the camera. The hit spark is a format-2
// model with a 4-bit texture; the block spark (which no hit of the run makes)
// a format-1 model with an 8-bit texture.
ModelFile spark_model(uint32_t format) {
    constexpr int16_t h = spark_half_size;
    ModelFile model;
    model.format = format;
    model.nodes = {square_node({{{-h, -h, 0}, {h, -h, 0}, {-h, h, 0}, {h, h, 0}}})};
    if (format == 2) {
        model.textures = {patterned_texture(4)};
        model.colours_4bit = texture_palette(4, spark_colour);
    } else {
        model.textures = {patterned_texture(8, spark_colour)};
    }
    return model;
}

namespace {

// The stage's pictures and grid, in the folders the fighters load on their own
// stage: the layers and the grid are looked up under the stage owner's tag.
void install_stage(SyntheticCartridge& cartridge) {
    cartridge.text(ulla_back_name, "BAK").text(ulla_front_name, "FRN");
    cartridge.text(kernel::bg_name_suffix.address, ".BG");
    cartridge.text(kernel::grid_suffix_1.address, ".GD").text(kernel::grid_suffix_2.address, ".GC");
    Picture back = stage_picture(stage_back, 3);
    back.indices[0] = keyed_index;
    const std::vector<uint8_t> files[] = {picture_file(stage_picture(stage_front, 1)), picture_file(back)};
    const std::vector<uint8_t> dimensions = words({1, 1, 2 * floor_half_extent, 2 * floor_half_extent});
    const std::vector<uint8_t> cell = cartridge.model_file(floor_cell());
    for (uint32_t side = 0; side < 2; side++) {
        const std::string folder = fighter_folder(side, true);
        cartridge.add_file(folder, {"FRN.BG", file_type::picture, files[0]});
        cartridge.add_file(folder, {"BAK.BG", file_type::picture, files[1]});
        cartridge.add_file(folder, {"STG.GD", file_type::data, dimensions});
        cartridge.add_file(folder, {"STG.GC", file_type::kmd, cell});
    }
}

} // namespace

void install_battle_stage(SyntheticCartridge& cartridge) {
    uint32_t runner = 0;
    for (uint16_t character = 0; character <= 10; character++) {
        if (character == unused_character) continue;
        cartridge.mode(first_battle_mode + character, battle_runners[runner++]);
    }
    cartridge.text(battle_folder_name, "/BATTLE").text(practice_folder_name, "/BATTLE");
    cartridge.text(wait_folder_name, "/WAIT").text(wait_picture_name, "WAIT");
    cartridge.text(hit_spark_name, "HIT").text(block_spark_name, "BLOCK");
    for (uint32_t name = stage_names_first; name < stage_names_end; name += 4) cartridge.text(name, "STG");
    install_stage(cartridge);
    for (uint16_t character = 0; character <= 10; character++) {
        cartridge.mode_colours(first_battle_mode + character, {0, 0, 0}, {battle_fog[0], battle_fog[1], battle_fog[2]});
    }
    cartridge.add_folder("WAIT");
    // The sparks of a hit and of a blocked hit, each playing its animation
    // (two frames, while which models draw without the depth buffer and
    // trails age three times as fast).
    const std::vector<uint8_t> animation = cartridge.file([](morvex::test::Rdram& memory, uint32_t at) {
        return write_animations(memory, at, {holding_animation(spark_keys)});
    });
    const std::pair<std::string, std::vector<uint8_t>> sparks[] = {{"HIT", cartridge.model_file(spark_model(2))},
                                                                   {"BLOCK", cartridge.model_file(spark_model(1))}};
    for (const auto& [name, spark] : sparks) {
        cartridge.add_file("BATTLE", {name + ".ANM", file_type::offset_table, animation});
        cartridge.add_file("BATTLE", {name, file_type::animated_model, spark});
    }
    // The battle camera looks at the pair from the side: a quarter turn from
    // their heading.
    cartridge.memory().set_u32(models::side_offset.address, battle_camera_side_offset);
    // The round's camera moves name their animation (it is not in the folder:
    // the moves end at once).
    cartridge.memory().set_u32(models::intro_name.address, cartridge.string("ROUNDCAM"));
}

} // namespace quellmar::test
