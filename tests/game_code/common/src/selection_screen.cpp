#include "game_test/selection_screen.h"

#include <iterator>
#include <vector>

#include "game_kernel/functions.h"
#include "game_test/battle_path.h"

namespace quellmar::test {

namespace {

constexpr uint32_t player_selection_runner = 0x8001F7FC;

// The templates in the order the runner copies them, each with the task its
// element runs; elements that only show an image end their task at once.
constexpr uint32_t templates = 0x80049EB4;
constexpr uint32_t template_bytes = 20;
constexpr uint32_t portrait_task = 0x8001F1D4;
constexpr uint32_t label_task = 0x8001F450;
constexpr uint32_t versus_task = 0x8001F4E0;
constexpr uint32_t timer_task = 0x8001E378;
constexpr uint32_t practice_label_task = 0x8001F748;
constexpr uint32_t marker_task = 0x8001EA24;
constexpr uint32_t picture_only = kernel::address_of::task_end;
constexpr uint32_t template_tasks[] = {
    portrait_task, portrait_task,  // the two portraits
    label_task,    label_task,     // the two player labels
    versus_task,   picture_only,   // the VS picture, the timer's tens digit
    timer_task,    picture_only,   // the timer, heading of side 0
    picture_only,  practice_label_task, // heading of side 1, the practice label
    picture_only,  picture_only,   // handicap decoration and bar
    marker_task,   picture_only,   // handicap marker, its digits
};
constexpr uint32_t positions = templates + template_bytes * std::size(template_tasks);
constexpr uint32_t position_count = 19;

// Folder and picture names of the game's data.
constexpr uint32_t folder_names[] = {0x80054A70, 0x80054A84, 0x80054A94, 0x80054AA4, 0x80054AB4, 0x80054AC8};
constexpr uint32_t background_name = 0x80054ADC;
// More frames than any element of the screen shows.
constexpr uint32_t sprite_frames = 256;

} // namespace

void install_player_selection(SyntheticCartridge& cartridge) {
    cartridge.mode(player_selection_mode, player_selection_runner);
    for (uint32_t i = 0; i < std::size(template_tasks); i++) {
        cartridge.ui_template(templates + template_bytes * i, template_tasks[i], 0x1000, "SELECT");
    }
    // Screen positions: a row of places 16 pixels apart.
    for (uint32_t i = 0; i < position_count; i++) {
        cartridge.memory().set_u32(positions + 16 * i, 16 * i);
        cartridge.memory().set_u32(positions + 16 * i + 4, selection_row);
    }
    for (uint32_t name : folder_names) cartridge.text(name, "/SELECT");
    cartridge.text(background_name, "SELBG");
    cartridge.add_file("SELECT", {"SELBG.BG", file_type::picture,
                                  picture_file(plain_picture(320, 240, selection_background_colour))});
    // Every frame an element may show is the same block.
    BlockSprite sprite = block_sprite("SELPIC", {{selection_element_size, selection_element_size, selection_element_colour}});
    sprite.sprite.frames.assign(sprite_frames, sprite.sprite.frames[0]);
    cartridge.add_file("SELECT", {"SELPIC", file_type::picture, picture_file(sprite.picture)});
    cartridge.add_file("SELECT", {"SELECT", file_type::sprite, sprite_file(sprite.sprite)});
}

} // namespace quellmar::test
