// Spawning fighters from a synthetic character data file: the folder, every
// record field the file gives (pointer arithmetic and clamps), throw
// animations, numbered files, tasks, arena words, trails, the AI tables and
// difficulty, the practice and alternative-model cases, missing or damaged
// files, and the round-start reset.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fighter_fixture.h"
#include "morvex_test/game_thread_stop.h"

namespace quellmar::test {
namespace {

using namespace quellmar::fighting;
namespace settings_record = modes::player_settings_record;
namespace asset_entry = models::asset_entry;

// The fake memory regions the fixture fills: names holds NUL-terminated strings in 16-byte slots,
// with the throw base names at +0x100 and +0x110. descriptions holds 0x80 bytes per character.
// node_arrays and animation_tables hold one block per fighter. The two data file copies and the
// extra file sit far enough apart that none overlaps another.
constexpr uint32_t names = 0x80360000;
constexpr uint32_t descriptions = 0x80361000;
constexpr uint32_t node_arrays = 0x80370000;
constexpr uint32_t animation_tables = 0x8037F000;
constexpr uint32_t data_file = 0x80380000;
constexpr uint32_t second_data_file = 0x80388000;
constexpr uint32_t extra_file = 0x8038C000;

// Builds the same string FakeCall produces for a recorded call, so expected call lists compare
// equal to what callee_fakes().texts() and calls() return.
std::string text(const char* name, std::vector<uint32_t> args) { return FakeCall{name, std::move(args)}.text(); }

class FighterSpawn : public FighterFixture {
protected:
    // Several tests call SetUp() again inside a row loop to start each row from the same memory
    // and fakes. That works because SetUp clears files, found, models_made, shadows and
    // opening_locks, and reinstalls each fake it overrides.
    void SetUp() override {
        FighterFixture::SetUp();
        // These name pieces are what the spawn code joins into paths. Prefix "F/", the character
        // name, "/", the name again, a player digit and an owner letter give "F/KORIN/KORIN1V",
        // which the AssetFolder rows expect. Each piece is written with its terminating NUL.
        for (const auto& [address, value] : std::vector<std::pair<uint32_t, const char*>>{
                 {data_file_alt_name.address, "ALTCD"},  {data_file_suffix.address, ".CD"},
                 {throw_suffix_first.address, ".T1"},    {throw_suffix_second.address, ".T2"},
                 {extra_file_alt_name.address, "ALTEX"}, {extra_file_suffix.address, ".EX"},
                 {alt_folder_path.address, "ALTDIR"},    {folder_prefix.address, "F/"},
                 {folder_separator.address, "/"},        {folder_player_2.address, "2"},
                 {folder_player_1.address, "1"},         {folder_stage_owner.address, "H"},
                 {folder_visitor.address, "V"},          {model_file_name.address, "MDL0AAA"},
                 {sprite_file_name.address, "SPR0.SP"},  {alt_model_name.address, "ALTMDL"},
                 {model_suffix_2.address, "B"},          {model_suffix_1.address, "A"},
                 {lit_model_suffix_2.address, "L2"},     {lit_model_suffix_1.address, "L1"},
                 {alt_shadow_name.address, "ALTSHD"},    {shadow_suffix_2.address, "S2"},
                 {shadow_suffix_1.address, "S1"}}) {
            put(address, value);
        }
        // Only three entries matter by index: 3 (KORIN) is player 0's fighter, 7 (SEVN) is player
        // 1's, and 6 (LUMA) is used in the practice case. The rest fill the eight-entry table.
        const char* character_names[] = {"ZERO", "ONE", "TWO", "KORIN", "FOUR", "FIVE", "LUMA", "SEVN"};
        for (uint32_t c = 0; c < 8; c++) {
            const uint32_t entry = character_table.address + character_entry::size * c;
            put(names + 16 * c, character_names[c]);
            memory.set_u32(entry + character_entry::name.offset, names + 16 * c);
            memory.set_u32(entry + character_entry::hitbox_description.offset, descriptions + 0x80 * c);
            // The low byte of each trail word is the character index, so a word taken from the
            // wrong character entry would show up in the expected motion_trail_init calls.
            memory.set_u32(entry + character_entry::trail_words.offset, 0x0A0B0C00 + c);
            memory.set_u32(entry + character_entry::trail_words.offset + 4, 0x0D0E0F00 + c);
            // Each character's hitbox description gets the eight words 1..8.
            // TrailOneFollowsTheLastNodeWord overwrites the eighth word (offset 0x1C) with -1.
            for (uint32_t w = 0; w < 8; w++) memory.set_u32(descriptions + 0x80 * c + 4 * w, w + 1);
            // character_values and reach_values end in the character index. With characters 3 and
            // 7, the sums expected later are 103 + 107 and 1003 + 1007.
            memory.set_u16(character_values.address + 2 * c, static_cast<uint16_t>(100 + c));
            memory.set_u16(reach_values.address + 2 * c, static_cast<uint16_t>(1000 + c));
            // Every character names combat state 4 as its third throw state, which is the state
            // marked "third throw state" in character_data.
            memory.set_u16(throw_third_states.address + 2 * c, 4);
            const uint32_t first = throw_files_first.address + throw_file::size * c;
            const uint32_t second = throw_files_second.address + throw_file::size * c;
            // Against any opponent, the first throw file drives combat state 2 and the second
            // drives state 3. Both files are named through the shared strings at names + 0x100 and
            // names + 0x110.
            memory.set_u16(first + throw_file::combat_state.offset, 2);
            memory.set_u16(second + throw_file::combat_state.offset, 3);
            memory.set_u32(first + throw_file::file_name.offset, names + 0x100);
            memory.set_u32(second + throw_file::file_name.offset, names + 0x110);
        }
        // With the ".T1" and ".T2" suffixes these become "THRAAA.T1" and "THRBBB.T2", the names
        // registered below under tag 0x5000.
        put(names + 0x100, "THRAAA");
        put(names + 0x110, "THRBBB");
        for (uint32_t i = 0; i < 2; i++) {
            // Spawn x is 100 + i and z (at +8) is 300 + i, so player 0's model is reported as
            // "KORINA at 100,300". Headings are 0x400 and 0x800. The object angle expected for
            // player 0 is 0xC00 - 0x400 = 0x800.
            memory.set_u32(spawn_positions.address + 16 * i, 100 + i);
            memory.set_u32(spawn_positions.address + 16 * i + 8, 300 + i);
            memory.set_u16(spawn_headings.address + 2 * i, static_cast<uint16_t>(0x400 * (i + 1)));
            // Round-start x is -500 for player 0 and +500 for player 1, with y 7 and z 9. Heading
            // 0x100 gives the 0xC00 - 0x100 = 0xB00 angle that RoundStartReset expects.
            memory.set_u32(round_start_positions.address + 16 * i, static_cast<uint32_t>(-500 + 1000 * static_cast<int>(i)));
            memory.set_u32(round_start_positions.address + 16 * i + 4, 7);
            memory.set_u32(round_start_positions.address + 16 * i + 8, 9);
            memory.set_u16(round_start_headings.address + 2 * i, static_cast<uint16_t>(0x100 + i));
            set(fighter[i].model, models::model_record::node_transforms, node_arrays + 0x8000 * i);
            set(fighter[i].model, models::model_record::animation_table, animation_tables + 0x100 * i);
            // Player 0 is character 3 and player 1 is character 7. Each fighter's throw animations
            // are therefore loaded against the other's character.
            set_character(i, i == 0 ? 3 : 7);
            // Start health is 200 for player 0 and 201 for player 1. Player 0's object health is
            // expected to read 200 after a spawn and after a reset.
            memory.set_u16(settings(i) + settings_record::start_health.offset, static_cast<uint16_t>(200 + i));
        }
        // Copied into replay_round_stamp by the spawn; ObjectTasksArenaAndCalls checks for 4321.
        memory.set_u32(kernel::frame_counter.address, 4321);

        // One CharacterData is written twice, at data_file for KORIN.CD and at second_data_file
        // for SEVN.CD, so both fighters load identical content. file keeps the block offsets that
        // block() adds to data_file.
        data = character_data();
        file = write_character_file(memory, data_file, data);
        // Clearing files restarts asset indices at 1 on every SetUp, so the same call order gives
        // the same table slots.
        files.clear();
        add_file("KORIN.CD", 0, data_file, file.size);
        add_file("SEVN.CD", 1, second_data_file, write_character_file(memory, second_data_file, data).size);
        // Throw files are registered under tag 0x5000, which the asset_find log shows as 20480.
        add_file("THRAAA.T1", 0x5000, 0x80390000);
        add_file("THRBBB.T2", 0x5000, 0x80391000);
        // Two sprites and two models are present. The search for SPR2.SP misses, MDL1AAA misses
        // before MDL1AA5 hits, and MDL2AAA and MDL2AA5 both miss. That pattern is what
        // RecordFromTheCharacterDataFile asserts in found and in the asset slots.
        add_file("SPR0.SP", 0, 0x80392000);
        add_file("SPR1.SP", 0, 0x80393000);
        add_file("MDL0AAA", 0, 0x80394000);
        add_file("MDL1AA5", 0, 0x80395000);
        // The extra file holds the words 0x10, 0x20, 0x30 and 0x40. They are expected in
        // extra_data[0..3] only when the second_file setting is on.
        for (uint32_t w = 0; w < 4; w++) memory.set_u32(extra_file + 4 * w, 0x10 * (w + 1));
        add_file("KORIN.EX", 0, extra_file, 0x40);

        found.clear();
        // Logs every lookup as "name@tag" in call order and returns the registered index, or -1
        // when the pair was never added. Only the low 16 bits of a1 count as the tag.
        callee_fakes().on("asset_find", [this](uint8_t*, morvex_context* c) {
            const std::string name = string_at(morvex::a0(c));
            const uint32_t tag = morvex::a1(c) & 0xFFFF;
            found.push_back(name + "@" + std::to_string(tag));
            const auto it = lookup.find({name, tag});
            morvex::return_s32(c, it == lookup.end() ? -1 : it->second);
        });
        // Reports an animation length of 20 plus the animation index. Animation 0 is 20 frames
        // (last frame 19), animation 1 is 21, and animation 6 is 26. These lengths drive the
        // last-frame clamps.
        callee_fakes().on("func_80037394", [](uint8_t*, morvex_context* c) {
            morvex::return_u32(c, 20 + (morvex::a1(c) & 0xFFFF));
        });
        // Records the model name with x and z read from the position block at a0 (+0 and +8). It
        // returns the object of the player passed in a3. AModelThatCannotBeMadeNamesIt overrides
        // it to return 0.
        callee_fakes().on("create_model_instance_with_properties", [this](uint8_t*, morvex_context* c) {
            const uint32_t player = morvex::a3(c);
            models_made.push_back(string_at(morvex::a1(c)) + " at " + std::to_string(memory.u32(morvex::a0(c))) + "," +
                                  std::to_string(memory.u32(morvex::a0(c) + 8)));
            morvex::return_u32(c, fighter[player].object);
        });
        models_made.clear();
        shadows.clear();
        callee_fakes().on("create_shadow", [this](uint8_t*, morvex_context* c) {
            shadows.push_back(string_at(morvex::a1(c)));
        });
        // task_add is expected four times per spawn and hands out tasks[1] to tasks[4]. tasks[0]
        // appears as animation_task without passing through this fake.
        next_task[0] = next_task[1] = 1;
        callee_fakes().on("task_add", [this](uint8_t*, morvex_context* c) {
            // The owning player is inferred from the object in a0. Anything other than player 0's
            // object counts as player 1.
            const uint32_t player = morvex::a0(c) == fighter[0].object ? 0 : 1;
            morvex::return_u32(c, fighter[player].tasks[next_task[player]++]);
        });
        // Snapshots transition_lock while the opening move is applied. The tests can then tell the
        // lock value during the call from the value left afterwards.
        callee_fakes().on("player_apply_move", [this](uint8_t*, morvex_context*) {
            opening_locks.push_back(static_cast<int16_t>(memory.u16(transition_lock.address)));
        });
        opening_locks.clear();
        // What the spawn writes comes from the file, not from the fixture.
        for (uint32_t i = 0; i < 2; i++) {
            // Zeroes 0x100 bytes from p + 8, so any record field asserted afterwards can only have
            // been written by the spawn.
            memory.write_bytes(fighter[i].p + 8, std::vector<uint8_t>(0x100, 0));
        }
    }

    // The shared file content. States 0 to 6 are built so that each last-frame rule has one case.
    // With the fake lengths (20 + animation), the expected last frames are 19, 20, 21, 22, 23, 5
    // and 26.
    static CharacterData character_data() {
        CharacterData d;
        d.moves.assign(3, Move{});
        d.rows.assign(2, TransitionRow{});
        // Six transition entries across two rows; -1 entries are carried as written.
        d.transitions = {0, 2, 1, 4, -1, -1};
        d.diversion_spans.assign(6, DiversionSpan{});
        d.diversions = {Diversion{}};
        d.states = {
            CombatState{.last = -1, .animation = 0},         // up to the animation's end: 19
            CombatState{.last = 30, .animation = 1},         // beyond it (21 frames): 20
            CombatState{.last = 0, .animation = 2},          // first throw
            CombatState{.last = 0, .animation = 3},          // second throw
            CombatState{.last = 0, .animation = 4},          // third throw state
            CombatState{.first = 0, .last = 5, .active_first = 4, .active_last = 6, .animation = 5, .trail_first = -1,
                        .trail_end = 9},                      // a missing trail window
            CombatState{.last = 26, .animation = 6, .trail_first = 1, .trail_end = 2}, // exactly its length
        };
        d.sound_cues = {{1, 2, 3, 4, 5, 6, 7, 8}};
        d.move_table = {0, 2, 2, 2};
        // A distinctive word, so the test can tell the value itself (data_value_7) from a pointer
        // to it.
        d.block_7_word = 0xCAFEF00D;
        d.block_9 = {9, 9, 9, 9};
        d.block_10 = {10, 10, 10, 10};
        d.block_11 = {11, 11, 11, 11};
        d.depth_tests = {1, 0, 1, 0};
        d.step_data = {0, 1, 0, 2};
        d.step_index = {0, 0, 0, 2};
        // Two tactics in 24 bytes put tactic_steps at block(14) + 4 + 24. Three strategies round
        // up to four 2-byte entries, putting strategy_data at block(15) + 4 + 8.
        d.tactic_count = 2;
        d.tactics.assign(24, 0x77);
        d.strategy_count = 3;
        d.strategies.assign(8, 0x55);
        return d;
    }

    // Writes value.size() + 1 bytes, the last being the NUL terminator the game code scans for.
    void put(uint32_t address, const std::string& value) {
        for (size_t i = 0; i <= value.size(); i++) {
            memory.set_u8(address + static_cast<uint32_t>(i), i < value.size() ? static_cast<uint8_t>(value[i]) : 0);
        }
    }
    // Reads bytes up to the first NUL; the terminator is not included.
    std::string string_at(uint32_t address) {
        std::string out;
        for (uint8_t b; (b = memory.u8(address + static_cast<uint32_t>(out.size()))) != 0;) out.push_back(static_cast<char>(b));
        return out;
    }
    // Registers name and tag at the next asset index and points that table entry at data_address
    // with the given unpacked size. Adding an existing name again replaces its index.
    // DamagedCharacterDataFileIsRefused uses this to shrink KORIN.CD, and the practice case uses
    // it to point LUMA.CD at the same data.
    void add_file(const std::string& name, uint32_t tag, uint32_t data_address, uint32_t size = 0x100) {
        const int32_t index = static_cast<int32_t>(files.size()) + 1; // index 0 is somebody else's
        files.push_back(name);
        lookup[{name, tag}] = index;
        const uint32_t entry = models::asset_table.address + asset_entry::size * static_cast<uint32_t>(index);
        memory.set_u32(entry + asset_entry::data.offset, data_address);
        memory.set_u32(entry + asset_entry::unpacked_size.offset, size);
    }
    void set_character(uint32_t player, int16_t character) {
        memory.set_u16(settings(player) + settings_record::character.offset, static_cast<uint16_t>(character));
    }
    void set_setting(uint32_t player, Field<uint8_t> f, uint8_t value) { memory.set_u8(settings(player) + f.offset, value); }
    // Absolute address of block n of the file at data_file, which is player 0's KORIN.CD.
    uint32_t block(uint32_t n) const { return data_file + file.block_offsets[n]; }

    CharacterData data;
    CharacterFile file;
    std::vector<std::string> files;
    std::map<std::pair<std::string, uint32_t>, int32_t> lookup;
    std::vector<std::string> found, models_made, shadows;
    std::vector<int16_t> opening_locks;
    // Per-player cursor into fighter[i].tasks for the task_add fake; reset to 1 in SetUp.
    uint32_t next_task[2] = {1, 1};
};

// Blocks 1, 5 and 6 begin with a count word, so their record pointers are block + 4. Block 7 is
// stored as its value rather than its address.
TEST_F(FighterSpawn, RecordFromTheCharacterDataFile) {
    const uint32_t p = fighter[0].p;
    call(spawn_player, {0});

    EXPECT_EQ(field(p, player_record::move_records), block(0));
    EXPECT_EQ(field(p, player_record::transition_rows), block(1) + 4);
    EXPECT_EQ(field(p, player_record::transition_list), block(2));
    EXPECT_EQ(field(p, player_record::diversion_index), block(3));
    EXPECT_EQ(field(p, player_record::diversion_records), block(4));
    EXPECT_EQ(field(p, player_record::combat_states), block(5) + 4);
    EXPECT_EQ(memory.u32(block(5)), 7u) << "the count stays";
    EXPECT_EQ(field(p, player_record::sound_cues), block(6) + 4);
    EXPECT_EQ(field(p, player_record::data_value_7), 0xCAFEF00Du) << "the word, not its address";
    EXPECT_EQ(field(p, player_record::move_table), block(8));
    EXPECT_EQ(field(p, player_record::data_block_9), block(9));
    EXPECT_EQ(field(p, player_record::data_block_10), block(10));
    EXPECT_EQ(field(p, player_record::data_block_11), block(11));
    EXPECT_EQ(field(p, player_record::depth_test_lists), block(16));
    EXPECT_EQ(field(p, player_record::action_table), action_table.address);
    EXPECT_EQ(field(p, player_record::step_data), 0u) << "AI tables only for a computer fighter";
    EXPECT_EQ(field(p, player_record::player_index), 0);
    EXPECT_EQ(field(p, player_record::character), 3);
    EXPECT_EQ(field(p, player_record::input_ready), 0);

    // Last frames: -1 and too long become the length - 1; trail windows.
    const std::vector<int16_t> last_frames = {19, 20, 21, 22, 23, 5, 26};
    // Traced cases: state 0 has last frame -1 on a 20-frame animation, giving 19. State 1 has 30
    // on 21 frames, clamped to 20. State 6 has 26 on 26 frames and is kept. State 5's 5 fits and
    // is kept.
    for (int32_t s = 0; s < 7; s++) {
        EXPECT_EQ(static_cast<int16_t>(memory.u16(state_of(0, s) + combat_state_record::last_frame.offset)),
                  last_frames[s])
            << "state " << s;
    }
    // State 5 has no trail start (-1), so it becomes active_first + 3 = 4 + 3 = 7. Its trail end
    // of 9 becomes active_last - 1 = 6 - 1 = 5.
    EXPECT_EQ(memory.u16(state_of(0, 5) + combat_state_record::trail_first.offset), 7) << "active first + 3";
    EXPECT_EQ(memory.u16(state_of(0, 5) + combat_state_record::trail_end.offset), 5) << "active last - 1";
    EXPECT_EQ(memory.u16(state_of(0, 6) + combat_state_record::trail_first.offset), 1);

    // Throw animations against character 7 in the model's animation table.
    const uint32_t animations = animation_tables;
    // Animation slot 2 gets the data of THRAAA.T1 (0x80390000). Slots 3 and 4, the second throw
    // state and the third throw state, both get THRBBB.T2 (0x80391000).
    EXPECT_EQ(memory.u32(animations + 4 * 2), 0x80390000u);
    EXPECT_EQ(memory.u32(animations + 4 * 3), 0x80391000u);
    EXPECT_EQ(memory.u32(animations + 4 * 4), 0x80391000u);

    // Numbered files.
    EXPECT_EQ(field(p, player_record::asset_slots[0]), 0x80392000u);
    EXPECT_EQ(field(p, player_record::asset_slots[1]), 0x80393000u);
    EXPECT_EQ(field(p, player_record::asset_slots[3]), 0x80394000u);
    EXPECT_EQ(field(p, player_record::asset_slots[4]), 0x80395000u) << "found by the second spelling";
    EXPECT_EQ(field(p, player_record::asset_slots[5]), 0u);
    // The whole lookup order: sprites 0 to 2, then models with the second spelling tried after
    // each miss, then the data file, then the two throw files with tag 0x5000.
    EXPECT_EQ(found, (std::vector<std::string>{"SPR0.SP@0", "SPR1.SP@0", "SPR2.SP@0", "MDL0AAA@0", "MDL1AAA@0",
                                               "MDL1AA5@0", "MDL2AAA@0", "MDL2AA5@0", "KORIN.CD@0", "THRAAA.T1@20480",
                                               "THRBBB.T2@20480"}));
}

// Starts the object with flag bit 0x1 so the test can see that the spawn ORs in 0x80 rather than
// overwriting the flags.
TEST_F(FighterSpawn, ObjectTasksArenaAndCalls) {
    const uint32_t p = fighter[0].p;
    const uint32_t o = fighter[0].object;
    set(o, game_object::flags, 0x1);
    call(spawn_player, {0});

    EXPECT_EQ(models_made, (std::vector<std::string>{"KORINA at 100,300"}));
    EXPECT_EQ(shadows, (std::vector<std::string>{"KORS1"}));
    EXPECT_EQ(field(p, player_record::object), o);
    EXPECT_EQ(field(o, game_object::flags), 0x81u);
    EXPECT_EQ(field(o, game_object::angles[1]), 0x800) << "0xC00 - heading 0x400";
    EXPECT_EQ(field(o, game_object::update), address_of::player_update);
    EXPECT_EQ(field(o, game_object::kind_words[0]), p);
    EXPECT_EQ(field(o, game_object::health), 200);

    EXPECT_EQ(field(p, player_record::animation_task), fighter[0].tasks[0]);
    EXPECT_EQ(field(p, player_record::state_task), fighter[0].tasks[1]);
    EXPECT_EQ(field(p, player_record::sound_task), fighter[0].tasks[2]);
    EXPECT_EQ(field(p, player_record::camera_task), fighter[0].tasks[3]);
    EXPECT_EQ(field(p, player_record::tracking_task), fighter[0].tasks[4]);
    // Four task_add calls, each with a one-frame delay argument, in the order of the state, sound,
    // camera and tracking task fields they fill.
    EXPECT_EQ(callee_fakes().texts("task_add"),
              (std::vector<std::string>{text("task_add", {o, kernel::address_of::task_end, 1}),
                                        text("task_add", {o, address_of::player_play_sounds, 1}),
                                        text("task_add", {o, kernel::address_of::task_end, 1}),
                                        text("task_add", {o, address_of::func_8003184C, 1})}));

    // The pair values mix both characters (3 and 7) even though only player 0 is spawned.
    EXPECT_EQ(memory.u32(models::pair_min_distance.address), 103u + 107u);
    EXPECT_EQ(memory.u32(reach_sum.address), 1003u + 1007u);
    EXPECT_EQ(memory.u32(models::pair_angle.address), 0x800u);
    EXPECT_EQ(memory.u32(models::pair_distance.address), 1600u);
    EXPECT_EQ(memory.u32(models::fighter_side.address), o);
    EXPECT_EQ(memory.u32(replay_round_stamp.address), 4321u);
    // Player 0's controller is mirrored; player 1's is checked as 0 after its own spawn.
    EXPECT_EQ(memory.u8(controller(0) + kernel::controller_record::mirror.offset), 1u);

    // d is character 3's hitbox description, which is passed to init_player_hitboxes.
    const uint32_t d = descriptions + 0x80 * 3;
    const uint32_t nodes = node_arrays;
    // Node n of player 0's model lives 280 bytes per node into the node array, at field offset
    // 0xD8.
    const auto node = [&](uint32_t n) { return nodes + 280 * n + 0xD8; };
    const uint32_t position = o + 0x20;
    // The trail word argument is the address of character 3's trail words (entry stride 16, offset
    // 8), not their value.
    const uint32_t trail_word = character_table.address + 16 * 3 + 8;
    const uint32_t model = fighter[0].model;
    const std::vector<std::string> tail = {
        text("player_apply_move", {p, 0x44, 0}),
        text("init_player_hitboxes", {p, d}),
        text("init_tracking_transforms", {o, 0, 3}),
        text("motion_trail_init", {p + 0xDE8, model, node(3), p + 0x3C0, position, trail_word}),
        text("motion_trail_init", {p + 0x2240, model, node(2), p + 0x2A8, position, trail_word}),
        text("motion_trail_init", {p + 0x3698, model, node(6), node(4), position, trail_word}),
        text("motion_trail_init", {p + 0x4AF0, model, node(7), node(5), position, trail_word}),
        text("create_character_lights", {0, 3}),
    };
    // Only the last eight calls are pinned, from the opening move through the lights. Calls made
    // before them are checked by other assertions.
    const std::vector<std::string> log = calls();
    ASSERT_GE(log.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(log.end() - static_cast<long>(tail.size()), log.end()), tail);
    EXPECT_EQ(field(p, player_record::has_trail_1), 1);
    EXPECT_EQ(field(p, player_record::combat_state_rec), state_of(0, 0)) << "the opening move's state";
    // The lock reads 1 while the opening move is applied and stays 1 after player 0's spawn.
    // Player 1's spawn then clears it.
    EXPECT_EQ(opening_locks, (std::vector<int16_t>{1}));
    EXPECT_EQ(memory.u16(transition_lock.address), 1u) << "player 1 leaves the lock set";

    call(spawn_player, {1});
    EXPECT_EQ(opening_locks, (std::vector<int16_t>{1, 1}));
    EXPECT_EQ(memory.u16(transition_lock.address), 0u) << "player 2 clears it";
    EXPECT_EQ(memory.u32(models::fighter_side.address + 4), fighter[1].object);
    EXPECT_EQ(memory.u8(controller(1) + kernel::controller_record::mirror.offset), 0u);
}

TEST_F(FighterSpawn, TrailOneFollowsTheLastNodeWord) {
    // Setting the eighth description word to -1 leaves trail 1 unset. Only the other three
    // motion_trail_init calls, at offsets 0xDE8, 0x3698 and 0x4AF0, remain.
    memory.set_u32(descriptions + 0x80 * 3 + 0x1C, static_cast<uint32_t>(-1));
    call(spawn_player, {0});
    EXPECT_EQ(field(fighter[0].p, player_record::has_trail_1), 0);
    std::vector<uint32_t> trails;
    for (const FakeCall& c : callee_fakes().calls_of("motion_trail_init")) trails.push_back(c.args[0] - fighter[0].p);
    EXPECT_EQ(trails, (std::vector<uint32_t>{0xDE8, 0x3698, 0x4AF0}));
}

TEST_F(FighterSpawn, AssetFolder) {
    struct Row {
        uint32_t player;
        uint8_t stage_owner;
        uint8_t alternative;
        const char* path;
    };
    // Rows per the SetUp pieces: player digit then owner letter (stage_owner 0 gives "V", 1 gives
    // "H"). Any alternative-model row uses the fixed "ALTDIR" path whatever the owner.
    const Row rows[] = {
        {0, 0, 0, "F/KORIN/KORIN1V"},
        {1, 1, 0, "F/SEVN/SEVN2H"},
        {0, 1, 1, "ALTDIR"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        SetUp();
        set_setting(row.player, settings_record::stage_owner, row.stage_owner);
        set_setting(row.player, settings_record::alternative_model, row.alternative);
        std::vector<std::string> opened;
        callee_fakes().on("asset_open_folder", [&](uint8_t*, morvex_context* c) {
            opened.push_back(string_at(morvex::a0(c)) + "@" + std::to_string(morvex::a1(c)));
            // While the folder is being opened, the loader state must already point at the
            // opponent-grab redirect, so throw files of the opponent can be filtered as they load.
            EXPECT_EQ(memory.u32(models::loader_state.address), address_of::asset_redirect_opponent_grab);
        });
        const uint32_t p = fighter[row.player].p;
        call(open_player_asset_folder, {row.player});
        EXPECT_EQ(opened, (std::vector<std::string>{std::string(row.path) + "@" + std::to_string(row.player)}));
        EXPECT_EQ(string_at(p + player_record::folder_path.offset), row.path);
        EXPECT_EQ(callee_fakes().texts("func_8002630C"),
                  (std::vector<std::string>{text("func_8002630C", {row.player})}));
        // The same folder again is not unloaded.
        callee_fakes().clear_calls();
        call(open_player_asset_folder, {row.player});
        EXPECT_TRUE(callee_fakes().calls_of("func_8002630C").empty());
    }

    // A path longer than the record's field is kept cut, and reloaded each time.
    SetUp();
    // A 19-character name makes a 43-character path. The record keeps the first 39 characters. On
    // the second call the stored, cut path no longer equals the full one, so the folder is
    // unloaded again and func_8002630C is seen twice.
    put(names + 0x200, "KORINTHIANUSMAXIMUS");
    memory.set_u32(character_table.address + 16 * 3 + character_entry::name.offset, names + 0x200);
    call(open_player_asset_folder, {0});
    EXPECT_EQ(string_at(fighter[0].p + player_record::folder_path.offset),
              std::string("F/KORINTHIANUSMAXIMUS/KORINTHIANUSMAXIMUS1V").substr(0, 39));
    call(open_player_asset_folder, {0});
    EXPECT_EQ(callee_fakes().calls_of("func_8002630C").size(), 2u);
}

TEST_F(FighterSpawn, ThrowFilesOfTheOpponentOnly) {
    struct Row {
        const char* name;
        uint16_t tag;
        bool kept;
    };
    // Player 1 (tag 0) loads against player 2's character 7, whose throw
    // files are named THRAAA and THRBBB; six characters are compared.
    const Row rows[] = {
        {"THRAAA.T1", 0, true}, {"THRBBB.T2", 0, true}, {"THRAAAXYZ", 0, true}, {"THRAAB.T1", 0, false},
        {"THRAA", 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        // Each row fills asset entry 9 with a candidate name, tag 0 and flags 2, then calls the
        // redirect directly on that entry.
        const uint32_t entry = models::asset_table.address + asset_entry::size * 9;
        put(entry + asset_entry::name.offset, row.name);
        memory.set_u16(entry + asset_entry::tag.offset, row.tag);
        memory.set_u16(entry + asset_entry::flags.offset, 2);
        call(asset_redirect_opponent_grab, {entry});
        // A matching file is read at once and retagged 0x5000. A mismatching one has its name's
        // first byte zeroed and its flags raised to 3, with no calls. "THRAAAXYZ" matches on the
        // first six characters; "THRAA" is too short.
        if (row.kept) {
            EXPECT_EQ(string_at(entry + asset_entry::name.offset), row.name);
            EXPECT_EQ(callee_fakes().texts(), (std::vector<std::string>{text("asset_read", {entry})}));
            EXPECT_EQ(memory.u16(entry + asset_entry::tag.offset), 0x5000u);
            EXPECT_EQ(memory.u16(entry + asset_entry::flags.offset), 2u);
        } else {
            EXPECT_EQ(memory.u8(entry + asset_entry::name.offset), 0u);
            EXPECT_TRUE(callee_fakes().calls().empty());
            EXPECT_EQ(memory.u16(entry + asset_entry::flags.offset), 3u) << "skipped";
        }
    }
}

TEST_F(FighterSpawn, ThrowAnimationQuirks) {
    // A throw file at asset index 0 is not used.
    lookup[{"THRAAA.T1", 0x5000}] = 0;
    memory.set_u32(models::asset_table.address + asset_entry::data.offset, 0x80399000);
    // Against character 0 the second state keeps its last frame.
    set_character(1, 0);
    // Against character 0, state 2's last frame is set to 1 in the file. It survives because 1 is
    // below state 2's 22-frame length; the second file still fills slots 3 and 4.
    memory.set_u16(block(5) + 4 + combat_state_record::size * 2 + combat_state_record::last_frame.offset, 1);
    call(spawn_player, {0});
    EXPECT_EQ(memory.u32(animation_tables + 4 * 2), 0u);
    EXPECT_EQ(memory.u32(animation_tables + 4 * 3), 0x80391000u);
    EXPECT_EQ(memory.u32(animation_tables + 4 * 4), 0x80391000u);
    EXPECT_EQ(memory.u16(state_of(0, 2) + combat_state_record::last_frame.offset), 1u) << "kept (1 < 22)";
    EXPECT_EQ(memory.u16(state_of(0, 3) + combat_state_record::last_frame.offset), 0u) << "not clamped by the throw";
    EXPECT_EQ(memory.u16(state_of(0, 4) + combat_state_record::last_frame.offset), 23u);
}

TEST_F(FighterSpawn, ComputerFighterTablesAndDifficulty) {
    const uint32_t p = fighter[0].p;
    set_setting(0, settings_record::is_computer, 1);
    // The controller's enabled byte is set to 1 here so the test can show the computer spawn
    // clears it.
    memory.set_u8(controller(0) + kernel::controller_record::enabled.offset, 1);
    call(spawn_player, {0});
    EXPECT_EQ(field(p, player_record::step_data), block(12));
    EXPECT_EQ(field(p, player_record::step_index), block(13));
    EXPECT_EQ(field(p, player_record::tactic_records), block(14) + 4);
    EXPECT_EQ(field(p, player_record::tactic_count), 2);
    EXPECT_EQ(field(p, player_record::tactic_steps), block(14) + 4 + 24);
    EXPECT_EQ(field(p, player_record::strategy_index), block(15) + 4);
    EXPECT_EQ(field(p, player_record::strategy_count), 3);
    EXPECT_EQ(field(p, player_record::strategy_data), block(15) + 4 + 8) << "3 rounded up to 4 entries";
    EXPECT_EQ(field(p, player_record::state_flags2), 0x20000u);
    EXPECT_EQ(field(p, player_record::step_cursor), empty_step_list.address);
    EXPECT_EQ(field(p, player_record::move_cursor), empty_step_list.address);
    EXPECT_EQ(memory.u8(controller(0) + kernel::controller_record::enabled.offset), 0u);
    // A computer fighter opens with move 0x11A instead of the human fighter's 0x44.
    EXPECT_EQ(callee_fakes().texts("player_apply_move"), (std::vector<std::string>{text("player_apply_move", {p, 0x11A, 0})}));

    struct Row {
        const char* name;
        uint32_t player;
        int16_t request;
        int16_t option;
        uint8_t apply_level;
        uint16_t level;
        uint32_t unbeaten;
        std::vector<std::string> calls;
        uint16_t level_after;
    };
    const std::string min = "ai_min_difficulty", max = "ai_max_difficulty", up = "ai_increase_difficulty";
    // request 30 rows follow the attract demo path. Otherwise a set apply_level replays the stored
    // level as min plus that many increases, with the hard option (2) turning 0 into two
    // increases. With apply_level off, option 0 asks func_8001DFE4 for an unbeaten count: 0 gives
    // max, 5 gives one increase, 4 and 7 give none. Options 1 and 2 give one increase, option 3
    // none.
    const Row rows[] = {
        {"attract demo, player 1", 0, 30, 0, 0, 0, 0, {max}, 0},
        {"attract demo, player 2", 1, 30, 0, 1, 3, 0, {min}, 3},
        {"stored level", 0, 10, 0, 1, 3, 0, {min, up, up, up}, 3},
        {"stored level 0 on the hard option", 0, 10, 2, 1, 0, 0, {min, up, up}, 2},
        {"option 0, all beaten", 0, 10, 0, 0, 0, 0, {"func_8001DFE4", max}, 0},
        {"option 0, four unbeaten", 0, 10, 0, 0, 0, 4, {"func_8001DFE4"}, 0},
        {"option 0, seven unbeaten", 0, 10, 0, 0, 0, 7, {"func_8001DFE4"}, 0},
        {"option 0, five unbeaten", 0, 10, 0, 0, 0, 5, {"func_8001DFE4", up}, 0},
        {"option 1", 0, 10, 1, 0, 0, 0, {up}, 0},
        {"option 2", 0, 10, 2, 0, 0, 0, {up}, 0},
        {"option 3", 0, 10, 3, 0, 0, 0, {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        memory.set_u16(modes::game_request.address, static_cast<uint16_t>(row.request));
        memory.set_u16(modes::option_difficulty.address, static_cast<uint16_t>(row.option));
        set_setting(row.player, settings_record::apply_ai_level, row.apply_level);
        memory.set_u16(settings(row.player) + settings_record::ai_level.offset, row.level);
        callee_fakes().on("func_8001DFE4", [&](uint8_t*, morvex_context* c) { morvex::return_u32(c, row.unbeaten); });
        // Calls load_ai_tables directly on player 0's data file. Only the difficulty calls are
        // compared, with the SetUp fakes in place.
        call(load_ai_tables, {data_file, row.player});
        std::vector<std::string> made;
        for (const FakeCall& c : callee_fakes().calls()) made.push_back(c.name);
        EXPECT_EQ(made, row.calls);
        EXPECT_EQ(memory.u16(settings(row.player) + settings_record::ai_level.offset), row.level_after);
        // Outside the attract demo (request 30), the apply_ai_level byte is cleared, so a stored
        // level is replayed only once.
        EXPECT_EQ(memory.u8(settings(row.player) + settings_record::apply_ai_level.offset),
                  row.request == 30 ? row.apply_level : 0u)
            << "the stored level is applied once";
    }
}

TEST_F(FighterSpawn, PracticeSecondFileAndCharacterSix) {
    // With game_request 40 and practice_player 1, player 0 is not the practising player. It gets
    // state flag 0x200000 and no practice HUD.
    memory.set_u16(modes::game_request.address, 40);
    memory.set_u16(modes::practice_player.address, 1);
    set_setting(0, settings_record::second_file, 1);
    call(spawn_player, {0});
    EXPECT_EQ(field(fighter[0].p, player_record::state_flags) & 0x200000, 0x200000u) << "not the practising player";
    EXPECT_TRUE(callee_fakes().calls_of("practice_init_hud").empty());
    // second_file loads KORIN.EX, whose four words land in extra_data[0..3].
    for (uint32_t n = 0; n < 4; n++) {
        EXPECT_EQ(field(fighter[0].p, player_record::extra_data[n]), extra_file + 0x10 * (n + 1));
    }

    SetUp();
    memory.set_u16(modes::game_request.address, 40);
    memory.set_u16(modes::practice_player.address, 0);
    // Character 6 (LUMA) as the practising player gets the "L1" lit model suffix, one
    // practice_init_hud call and func_8002A890 on its record. LUMA.CD is registered over the same
    // data.
    set_character(0, 6);
    add_file("LUMA.CD", 0, data_file, file.size);
    call(spawn_player, {0});
    EXPECT_EQ(callee_fakes().calls_of("practice_init_hud").size(), 1u);
    EXPECT_EQ(field(fighter[0].p, player_record::state_flags) & 0x200000, 0u);
    EXPECT_EQ(models_made, (std::vector<std::string>{"LUMAL1 at 100,300"}));
    EXPECT_EQ(callee_fakes().texts("func_8002A890"), (std::vector<std::string>{text("func_8002A890", {fighter[0].p})}));
}

TEST_F(FighterSpawn, AlternativeModel) {
    set_setting(0, settings_record::alternative_model, 1);
    set_setting(0, settings_record::second_file, 1);
    // With alternative_model set, the data and extra files are looked up by the fixed names ALTCD
    // and ALTEX instead of character-named ones.
    add_file("ALTCD", 0, data_file, file.size);
    add_file("ALTEX", 0, extra_file, 0x40);
    call(spawn_player, {0});
    EXPECT_EQ(models_made, (std::vector<std::string>{"ALTMDL at 100,300"}));
    EXPECT_EQ(shadows, (std::vector<std::string>{"ALTSHD"}));
    EXPECT_EQ(field(fighter[0].p, player_record::character), 3) << "the record keeps the setting";
    EXPECT_EQ(callee_fakes().texts("create_character_lights"),
              (std::vector<std::string>{text("create_character_lights", {0, 0})}))
        << "built as character 0";
    // The name passed to the model call is names, the slot holding character 0's name, matching
    // lights built as character 0.
    EXPECT_EQ(callee_fakes().calls_of("create_model_instance_with_properties")[0].args[2], names)
        << "character 0's name";
    // The count word at block 5 reads 0 after this spawn.
    EXPECT_EQ(memory.u32(block(5)), 0u) << "no combat states of its own";
}

TEST_F(FighterSpawn, NumberedFilesStopAtTheFirstTrail) {
    for (uint32_t k = 2; k < 14; k++) {
        // Adds SPR2.SP through SPR13.SP at distinct addresses and removes both model files, so
        // only sprites fill the numbered slots.
        add_file("SPR" + std::string(1, static_cast<char>('0' + k)) + ".SP", 0, 0x80398000 + 0x10 * k);
    }
    lookup.erase({"MDL0AAA", 0});
    lookup.erase({"MDL1AA5", 0});
    call(spawn_player, {0});
    EXPECT_EQ(field(fighter[0].p, player_record::asset_slots[9]), 0x80398000u + 0x10 * 9);
    // Slot 9 still receives SPR9, but trail_0 stays zero, so the sprite search ends before the
    // first trail field.
    EXPECT_EQ(memory.u32(fighter[0].p + player_record::trail_0.offset), 0u) << "the first trail is left alone";
}

TEST_F(FighterSpawn, MissingCharacterDataFileNamesTheCharacter) {
    lookup.erase({"KORIN.CD", 0});
    // The game thread must stop with a message naming the file, the character's name and its
    // index.
    tessavarine::test::expect_stop_on_game_thread(
        [this](uint8_t*, morvex_context*) { call(spawn_player, {0}); },
        "[ERROR] The character data file \"KORIN.CD\" of KORIN (character 3) is not in its folder\n");
}

TEST_F(FighterSpawn, AModelThatCannotBeMadeNamesIt) {
    // A zero object from the model call must stop the spawn with the model name and character
    // index.
    callee_fakes().on("create_model_instance_with_properties", [](uint8_t*, morvex_context* c) {
        morvex::return_u32(c, 0);
    });
    tessavarine::test::expect_stop_on_game_thread(
        [this](uint8_t*, morvex_context*) { call(spawn_player, {0}); },
        "[ERROR] The fighter model \"KORINA\" of character 3 could not be made\n");
}

TEST_F(FighterSpawn, DamagedCharacterDataFileIsRefused) {
    struct Row {
        const char* name;
        uint32_t address;
        uint32_t value;
        uint32_t size;
        const char* message;
    };
    // Each row damages one thing. Row one writes 0x10000 into a header word of the file. Row two
    // sets the combat-state count at block(5) to 1000. Row three re-registers KORIN.CD with an
    // unpacked size of 0x40.
    const Row rows[] = {
        {"a block outside the file", data_file + 4 * 8, 0x10000, 0, "names a block outside itself"},
        {"too many combat states", 0, 0, 0, "counts more records than it holds"},
        {"shorter than its header", 0, 0, 0x40, "is shorter than its header"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        if (row.address != 0) memory.set_u32(row.address, row.value);
        if (std::string(row.name) == "too many combat states") memory.set_u32(block(5), 1000);
        if (row.size != 0) add_file("KORIN.CD", 0, data_file, row.size);
        // Each refusal exits the process with code 1 and a message matching the row's text.
        EXPECT_EXIT(call(spawn_player, {0}), ::testing::ExitedWithCode(1), row.message);
    }
}

TEST_F(FighterSpawn, RoundStartReset) {
    call(spawn_player, {0});
    call(spawn_player, {1});
    const uint32_t p = fighter[0].p;
    const uint32_t o = fighter[0].object;
    // The combat-state pointer is taken before the reset, to show the reset keeps loaded data.
    const uint32_t states = field(p, player_record::combat_states);
    set(p, player_record::state_flags, 0xFFFF);
    set(p, player_record::state_flags2, 0xFFFF);
    set(p, player_record::input_ready, 1);
    set(o, game_object::flags, 0xFFFFFFFF);
    set(o, game_object::health, 3);
    // Every task gets nonstandard flags, delay, depth and callback, so the reset must rewrite all
    // five.
    for (uint32_t t : fighter[0].tasks) {
        set(t, object_task::flags, 0x85);
        set(t, object_task::delay, 9);
        set(t, object_task::depth, 2);
        set(t, object_task::callback, 0x80F00000);
    }
    // pair_distance is spoiled so the reset can be seen restoring 1600.
    memory.set_u32(models::pair_distance.address, 77);
    callee_fakes().clear_calls();
    opening_locks.clear();

    // After a reset, the object flags keep only bit 0x2000 plus 1, so 0xFFFFFFFF becomes 0x2001.
    // Position and heading come from the round-start tables, 0xC00 - 0x100 giving 0xB00, and
    // health returns to 200.
    call(replay_respawn_player, {0});
    EXPECT_EQ(field(p, player_record::state_flags), 0u);
    EXPECT_EQ(field(p, player_record::state_flags2), 0u);
    EXPECT_EQ(field(p, player_record::input_ready), 0);
    EXPECT_EQ(field(p, player_record::combat_states), states) << "loaded data is kept";
    EXPECT_EQ(field(o, game_object::position[0]), -500);
    EXPECT_EQ(field(o, game_object::position[1]), 7);
    EXPECT_EQ(field(o, game_object::position[2]), 9);
    EXPECT_EQ(field(o, game_object::angles[1]), 0xB00);
    EXPECT_EQ(field(o, game_object::flags), 0x2001u) << "(flags & 0x2000) | 1";
    EXPECT_EQ(field(o, game_object::health), 200);
    // Task 0 is expected to end, like tasks 1 and 3; tasks 2 and 4 get the sound and func_8003184C
    // callbacks that task_add set at spawn.
    const uint32_t callbacks[] = {kernel::address_of::task_end, kernel::address_of::task_end,
                                  address_of::player_play_sounds, kernel::address_of::task_end,
                                  address_of::func_8003184C};
    for (uint32_t k = 0; k < 5; k++) {
        EXPECT_EQ(field(fighter[0].tasks[k], object_task::callback), callbacks[k]);
        EXPECT_EQ(field(fighter[0].tasks[k], object_task::flags), 1u);
        EXPECT_EQ(field(fighter[0].tasks[k], object_task::delay), 0);
        EXPECT_EQ(field(fighter[0].tasks[k], object_task::depth), 0);
    }
    EXPECT_EQ(memory.u32(models::pair_distance.address), 1600u);
    // The reset's only call is the opening move; no files, models, trails or lights are made
    // again.
    EXPECT_EQ(calls(), (std::vector<std::string>{text("player_apply_move", {p, 0x44, 0})}));
    EXPECT_EQ(opening_locks, (std::vector<int16_t>{1}));
    EXPECT_EQ(memory.u16(transition_lock.address), 1u);
    EXPECT_EQ(field(p, player_record::combat_state_rec), state_of(0, 0));

    // Player 1's reset clears the lock and places its object at x = 500 from the second
    // round-start entry.
    call(replay_respawn_player, {1});
    EXPECT_EQ(memory.u16(transition_lock.address), 0u);
    EXPECT_EQ(field(fighter[1].object, game_object::position[0]), 500);
}

} // namespace
} // namespace quellmar::test
