#include "game_test/battle_stage.h"

#include "game_kernel/memory_map.h"
#include "game_models/memory_map.h"
#include "game_modes/functions.h"
#include "game_modes/memory_map.h"

namespace quellmar::test {

namespace {

constexpr uint16_t first_battle_mode = 6; // + character
constexpr uint16_t unused_character = 5;  // never offered, it has no stage
constexpr uint32_t model_file_type = 8;   // tmd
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
    cartridge.add_folder("WAIT");
    // The sparks of a hit and of a blocked hit.
    for (const char* spark : {"HIT", "BLOCK"}) {
        cartridge.add_file("BATTLE", {spark, model_file_type, cartridge.model_file(one_triangle_model())});
    }
    // The round's camera moves name their animation (it is not in the folder:
    // the moves end at once).
    cartridge.memory().set_u32(models::intro_name.address, cartridge.string("ROUNDCAM"));
    // The announcements: their pictures are not in the folder, so nothing is
    // shown, but each still takes its display time.
    const uint32_t message_name = cartridge.string("MSG");
    cartridge.text(modes::message_name_suffix.address, "M");
    for (uint32_t i = 0; i < modes::hud_message_table.size / modes::hud_message_template::size; i++) {
        const uint32_t message = modes::hud_message_table.address + modes::hud_message_template::size * i;
        cartridge.memory().set_u32(message + modes::hud_message_template::name.offset, message_name);
        cartridge.memory().set_u16(message + modes::hud_message_template::display_time.offset, 30);
    }
    // The battle HUD's four element templates (pictures of the battle folder
    // that show their frames only) and its nine places.
    for (uint32_t i = 0; i < kernel::hud_templates.size / 20; i++) {
        cartridge.ui_template(kernel::hud_templates.address + 20 * i, 0, 0x1000, "HUD");
    }
    for (uint32_t i = 0; i < kernel::hud_positions.size / 16; i++) {
        cartridge.memory().set_u32(kernel::hud_positions.address + 16 * i, 20 + 30 * i);
        cartridge.memory().set_u32(kernel::hud_positions.address + 16 * i + 4, 20);
    }
}

} // namespace quellmar::test
