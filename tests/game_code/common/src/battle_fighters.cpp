#include "game_test/battle_fighters.h"

#include <span>
#include <string>
#include <utility>

#include "game_fighting/functions.h"
#include "game_fighting/memory_map.h"
#include "game_kernel/memory_map.h"
#include "game_test/character_data.h"
#include "game_test/model_file_builder.h"

namespace quellmar::test {

namespace {

using namespace quellmar::fighting;

constexpr uint32_t character_count = 11;
constexpr uint32_t node_count = 8;
constexpr uint8_t right_hand = 3;
constexpr int32_t fist_reach = 200;

const char* const character_names[character_count] = {"BRUL", "TOVIN", "KALV", "SERA", "ULLA", "FIVE",
                                                        "VANT", "PAVRA", "MERO", "THRO", "BELLA"};

// The spawn's name pieces: folders are "/" name name side stage, files name
// and a suffix.
const std::pair<uint32_t, const char*> name_pieces[] = {
    {folder_prefix.address, "/"},       {folder_separator.address, ""},   {folder_player_1.address, "1"},
    {folder_player_2.address, "2"},     {folder_stage_owner.address, "H"}, {folder_visitor.address, "V"},
    {data_file_suffix.address, ".CD"},  {data_file_alt_name.address, "ALTCD"},
    {throw_suffix_first.address, ".T1"}, {throw_suffix_second.address, ".T2"},
    {extra_file_alt_name.address, "ALTEX"}, {extra_file_suffix.address, ".EX"},
    {alt_folder_path.address, "/ALT"},  {model_file_name.address, "MDL0AAA"},
    {sprite_file_name.address, "SPR0.SP"}, {alt_model_name.address, "ALTMDL"},
    {model_suffix_1.address, "A"},      {model_suffix_2.address, "B"},
    {lit_model_suffix_1.address, "L1"}, {lit_model_suffix_2.address, "L2"},
    {alt_shadow_name.address, "ALTSHD"}, {shadow_suffix_1.address, "S1"},
    {shadow_suffix_2.address, "S2"},
};

constexpr uint32_t node_list_entry_bytes = 20;
constexpr uint32_t properties_node_data = 0xC;
constexpr uint32_t model_format_1 = 1;
constexpr uint32_t model_format_2 = 2;
constexpr uint32_t kind_4bit = 4;
constexpr uint32_t kind_8bit = 8;

} // namespace

// Eight nodes in a figure: hips (0), head (1), the two hands (2, 3), the two
// feet (4, 5), the two elbows (6, 7); y grows downward, the floor is 0.
ModelFile fighter_model(uint32_t side) {
    ModelFile model;
    model.nodes.resize(node_count);
    const int16_t w = body_half_width, h = body_half_height;
    model.nodes[0] = square_node({{{0, -h, -w}, {0, -h, w}, {0, h, -w}, {0, h, w}}});
    if (side == 0) {
        model.format = model_format_2;
        model.textures = {patterned_texture(kind_4bit)};
        model.colours_4bit = texture_palette(kind_4bit, fighter_colours[side]);
    } else {
        model.format = model_format_1;
        model.textures = {patterned_texture(kind_8bit, fighter_colours[side])};
    }
    struct Rest {
        int32_t parent, x, y, z;
    };
    // The hands reach 300 units ahead (a model faces -z): as far as the other
    // fighter stands.
    const Rest rest[node_count] = {{-1, 0, -500, 0}, {0, 0, -400, 0}, {0, -20, -300, -300}, {0, 20, -300, -300},
                                   {0, -80, 500, 0}, {0, 80, 500, 0}, {0, -20, -300, 100}, {0, 20, -300, 100}};
    std::vector<uint32_t> words = {0, 0, 0, 0}; // the root's entry
    for (const Rest& r : rest) {
        for (int32_t w : {r.parent, r.x, r.y, r.z}) words.push_back(static_cast<uint32_t>(w));
    }
    model.hierarchy = words;
    return model;
}

namespace {

// The fighters' move graph: standing (row 0, action 0, state 0), a punch
// (row 1, action 1, state 1), a recoil from a punch (row 3, action 2, state
// 2), and the default row back to standing that ends every move. The computer
// answers an opponent in any row with strategy 0, which lists no tactic: it
// always plays the fallback moves, which here are the punch when the fighters
// are close and standing otherwise.
enum Action : int16_t { stand_action, punch_action, recoil_action };
enum State : int16_t { standing, punching, recoiling };
constexpr int16_t punch_damage = 100;
// Combat-state flags: 0x4 upright (decisions are made in it), 0x400 on the
// ground (hit with the ground checks), 0x2040 a punch with trail 0.
constexpr uint32_t standing_flags = 0x404;
constexpr uint32_t punch_flags = 0x2444;
// A punch that lands sends the other fighter into the recoil: the reaction
// move of every stance and facing.
constexpr int16_t recoil_move = 50;
constexpr uint16_t default_row = 0x2;
constexpr uint16_t move_count = 330;      // up to the highest move number the code names (320)
constexpr int16_t punch_moves[] = {32, 300, 292, 293};
// The punch raises the right hand (node 3) 50 units a frame from its fourth
// frame to its tenth, across its trail's window (frames 7 to 10).
const Animation punch_animation = {{.target = right_hand, .channel = 5,
                                    .keys = {0, 0, -100, -200, -300, -400, -400, -400, -400, -400, -400, -400}}};
// The recoil steps the fighter back and forth again, 21 units a frame (its
// animation's forward motion, times the move's factor 1), while it stands:
// more than the 20 units of a footstep, so each step raises dust.
constexpr int16_t recoil_step = 42;
const Animation recoil_animation = {{.target = 0xFE, .channel = 6,
                                     .keys = {0, 0, 0, 0, recoil_step, recoil_step, 0, 0}}};

CharacterData character_data() {
    CharacterData data;
    data.moves = {Move{}, Move{}, Move{.forward = 1}};
    TransitionRow stand{.move = 0, .action = stand_action, .state = standing};
    stand.reaction_strategy = TransitionRow::filled(0);
    TransitionRow punch{.move = 1, .action = punch_action, .state = punching};
    punch.reaction_strategy = TransitionRow::filled(0);
    TransitionRow back = stand;
    back.flags = default_row;
    TransitionRow recoil{.move = 2, .action = recoil_action, .state = recoiling};
    recoil.reaction_strategy = TransitionRow::filled(0);
    data.rows = {stand, punch, back, recoil};
    // Transition ids are positions: 0 standing, 2 the punch, 8 the recoil,
    // each followed by the list at 4 (the default row), ended at 6.
    data.transitions = {0, 4, 1, 4, 2, 4, -1, -1, 3, 4};
    data.diversion_spans = {DiversionSpan{}, DiversionSpan{}, DiversionSpan{}};
    CombatState stand_state{.first = 0, .last = -1, .active_first = 0, .active_last = 0, .flags = standing_flags};
    CombatState punch_state{.first = 0, .last = -1, .active_first = 4, .active_last = 12, .damage = punch_damage,
                            .trail_first = -1, .trail_end = -1, .flags = punch_flags};
    punch_state.animation = 2;
    punch_state.reactions.fill(recoil_move);
    punch_state.reactions[10] = 0; // no guard breaker
    CombatState recoil_state = stand_state;
    recoil_state.animation = 1;
    data.states = {stand_state, punch_state, recoil_state};
    data.move_table.assign(move_count, 0);
    for (int16_t move : punch_moves) data.move_table[move] = 2;
    data.move_table[recoil_move] = 8;
    // One strategy (final, no level variant) with an empty tactic list.
    data.strategy_count = 1;
    const int16_t strategy_words[] = {0, 0, 0x1, 0, 0, 0, -1}; // index (padded to two), then the record
    for (int16_t w : strategy_words) {
        data.strategies.push_back(static_cast<uint8_t>(static_cast<uint16_t>(w) >> 8));
        data.strategies.push_back(static_cast<uint8_t>(w));
    }
    return data;
}

void install_actions(SyntheticCartridge& cartridge) {
    write_action(cartridge.memory(), stand_action,
                 {.state = cartridge.names(fighting::address_of::action_idle),
                  .animation = cartridge.names(fighting::address_of::anim_loop)});
    write_action(cartridge.memory(), punch_action,
                 {.state = cartridge.names(fighting::address_of::action_none),
                  .animation = cartridge.names(fighting::address_of::anim_advance)});
    // The recoil stands (watching its footsteps) while its animation plays once.
    write_action(cartridge.memory(), recoil_action,
                 {.state = cartridge.names(fighting::address_of::action_idle),
                  .animation = cartridge.names(fighting::address_of::anim_advance)});
    // The computer's decision cadence by level, and its fallback labels.
    for (uint32_t level = 0; level < decision_interval.count; level++) {
        cartridge.memory().set_u16(decision_interval[level].address, 10);
    }
    for (uint32_t level = 0; level < decision_jitter.count; level++) {
        cartridge.memory().set_u16(decision_jitter[level].address, 7);
    }
}

void install_character_table(SyntheticCartridge& cartridge) {
    auto& memory = cartridge.memory();
    // The shadows' properties: a name buffer the shadow's asset name is copied into.
    memory.set_u32(kernel::shadow_properties.address + kernel::model_properties::name.offset, cartridge.reserve(24));
    const uint32_t description = cartridge.reserve(hitbox_description::size);
    for (uint32_t i = 0; i < 7; i++) memory.set_u32(description + 4 * i, i + 1 < node_count ? i + 1 : 0);
    // Trail 0 runs from the right hand (hit point 2, node 3) to offset point B
    // ahead of it; no trail 1 (node A negative).
    memory.set_u32(description + hitbox_description::node_a.offset, static_cast<uint32_t>(-1));
    memory.set_u32(description + hitbox_description::node_b.offset, right_hand);
    memory.set_u32(description + hitbox_description::offset_b[2].offset, static_cast<uint32_t>(-fist_reach));
    memory.set_u32(description + hitbox_description::radius2_inner.offset, 10000);
    memory.set_u32(description + hitbox_description::radius2.offset, 40000);
    // The figure is drawn through one depth-sorted group: node 0 (the only one
    // with geometry), its own centroid.
    const uint32_t node_list = cartridge.reserve(2 * node_list_entry_bytes);
    const int32_t node_list_words[] = {0, -1, -1, -1, 0, -1};
    for (uint32_t i = 0; i < 6; i++) memory.set_u32(node_list + 4 * i, static_cast<uint32_t>(node_list_words[i]));
    for (uint32_t c = 0; c < character_count; c++) {
        const uint32_t entry = character_table.address + character_entry::size * c;
        // The spawn hands the name to the model creator as its properties
        // record: the name's reserved 16 bytes read as no task, priority 0 and
        // the node list at +0xC.
        const uint32_t name = cartridge.string(character_names[c]);
        memory.set_u32(name + properties_node_data, node_list);
        memory.set_u32(entry + character_entry::name.offset, name);
        memory.set_u32(entry + character_entry::hitbox_description.offset, description);
        for (uint32_t side = 0; side < 2; side++) {
            memory.write_bytes(entry + character_entry::trail_words[side].offset,
                               std::span<const uint8_t>(trail_colours[side], 3));
        }
        memory.set_u16(character_values.address + 2 * c, 100);
        memory.set_u16(reach_values.address + 2 * c, 1000);
        memory.set_u16(throw_third_states.address + 2 * c, 0);
        for (uint32_t table : {throw_files_first.address, throw_files_second.address}) {
            memory.set_u32(table + throw_file::size * c + throw_file::file_name.offset, cartridge.string("NOTHROW"));
        }
    }
    for (uint32_t side = 0; side < 2; side++) {
        // Close enough to punch: the computer's near fallback.
        const int32_t x = side == 0 ? -150 : 150;
        memory.set_u32(spawn_positions.address + 16 * side, static_cast<uint32_t>(x));
        memory.set_u32(round_start_positions.address + 16 * side, static_cast<uint32_t>(x));
        // Facing each other: the yaw is 0xC00 less the heading, and 0xC00 faces +x.
        memory.set_u16(spawn_headings.address + 2 * side, side == 0 ? 0 : 0x800);
        memory.set_u16(round_start_headings.address + 2 * side, side == 0 ? 0 : 0x800);
    }
}

} // namespace

void install_fighters(SyntheticCartridge& cartridge) {
    for (const auto& [address, text] : name_pieces) cartridge.text(address, text);
    install_character_table(cartridge);
    install_actions(cartridge);

    const std::string name = character_names[battle_character];
    const std::vector<uint8_t> animations = cartridge.file([](morvex::test::Rdram& memory, uint32_t at) {
        return write_animations(memory, at, {holding_animation(), recoil_animation, punch_animation});
    });
    const CharacterData data = character_data();
    const std::vector<uint8_t> character_file = cartridge.file([&](morvex::test::Rdram& memory, uint32_t at) {
        return at + write_character_file(memory, at, data).size;
    });
    for (uint32_t side = 0; side < 2; side++) {
        const std::vector<uint8_t> model = cartridge.model_file(fighter_model(side));
        for (const bool home : {true, false}) {
            const std::string folder = fighter_folder(side, home);
            // The animations first: the model's template looks them up as it is built.
            for (const char* suffix : {"A", "B"}) {
                cartridge.add_file(folder, {name + suffix + ".ANM", file_type::offset_table, animations});
            }
            for (const char* suffix : {"A", "B"}) cartridge.add_file(folder, {name + suffix, file_type::tmd, model});
            cartridge.add_file(folder, {name + ".CD", file_type::data, character_file});
        }
    }
}

std::string fighter_folder(uint32_t side, bool home) {
    const std::string name = character_names[battle_character];
    return name + name + (side == 0 ? "1" : "2") + (home ? "H" : "V");
}

} // namespace quellmar::test
