/*
 * Sets up two fighters in guest memory for the fighting tests. Each fighter gets a player record
 * linked to a game object and a model, a chain of five tasks, an entry in the fighter-side table
 * and a default character file, and a camera object is registered. The remaining helpers work out
 * record addresses from the player index, switch combat states, mark players as
 * computer-controlled, read and set the frame timer, and register functions as loaded overlay
 * code.
 */
#include "fighter_fixture.h"

#include <cstring>

#include "morvex/overlays.h"

namespace quellmar::test {

using namespace quellmar::fighting;

void FighterFixture::SetUp() {
    // Cases of a table run SetUp again on the same memory: they start from
    // zeroed globals and records.
    std::memset(memory.host(0x80000000u), 0, fixture_end - 0x80000000u);
    // The recorded fake calls and guest callbacks are cleared as well, so calls from an earlier
    // case never show up in a later case's expectations.
    callee_fakes().reset();
    reset_guest_callbacks();
    // Fighter i's record is player_record::size past the first one, its object 0x400 past the
    // first object and its model 0x2000 past the first model, so the two fighters never overlap.
    for (uint32_t i = 0; i < 2; i++) {
        Fighter& f = fighter[i];
        f.p = player_records.address + player_record::size * i;
        f.object = fixture_objects + 0x400 * i;
        f.model = fixture_models + 0x2000 * i;
        set(f.p, player_record::object, f.object);
        set(f.p, player_record::player_index, static_cast<uint16_t>(i));
        set(f.object, game_object::kind_words[0], f.p);
        set(f.object, game_object::model, f.model);
        set(f.model, models::model_record::node_count, 4);
        // The five tasks are chained through `next`, k to k+1, and the fifth has next 0. Each has
        // flags 1 and ends at task_end, and the first one is the object's first and current task.
        const Field<uint32_t> task_fields[5] = {player_record::animation_task, player_record::state_task,
                                                player_record::sound_task, player_record::camera_task,
                                                player_record::tracking_task};
        for (uint32_t k = 0; k < 5; k++) {
            f.tasks[k] = fixture_tasks + 0x400 * i + object_task::size * k;
            set(f.tasks[k], object_task::flags, 1);
            set(f.tasks[k], object_task::callback, kernel::address_of::task_end);
            set(f.tasks[k], object_task::next, k < 4 ? fixture_tasks + 0x400 * i + object_task::size * (k + 1) : 0);
            set(f.p, task_fields[k], f.tasks[k]);
        }
        set(f.object, game_object::first_task, f.tasks[0]);
        set(f.object, game_object::current_task, f.tasks[0]);
        // fighter_side holds one 4-byte object pointer per player, indexed by the player number.
        memory.set_u32(models::fighter_side.address + 4 * i, f.object);
        // Runs only after the record has its object and tasks, because installing attaches the
        // file to `f.p` and plays state 0 through it.
        install(i, CharacterData{});
    }
    memory.set_u32(models::camera_object.address, camera);
    set(camera, game_object::current_task, camera_task);
}

// Each player's character file is written 0x8000 bytes apart. Playing state 0 afterwards points
// the record's current state at the new file's first combat state.
CharacterFile FighterFixture::install(uint32_t player, const CharacterData& data) {
    const CharacterFile file = write_character_file(memory, fixture_character_files + 0x8000 * player, data);
    attach_character(memory, fighter[player].p, file);
    play_state(player, 0);
    return file;
}

// Takes the combat_states table pointer from the player record and steps combat_state_record::size
// per index. For example, index 2 is two records past the table start.
uint32_t FighterFixture::state_of(uint32_t player, int32_t index) const {
    return memory.u32(fighter[player].p + player_record::combat_states.offset) +
           combat_state_record::size * static_cast<uint32_t>(index);
}

// Sets both the state index and the matching record pointer so the two always agree. This needs a
// character already attached, or combat_states is still zero.
void FighterFixture::play_state(uint32_t player, int32_t index) {
    set(fighter[player].p, player_record::combat_state, static_cast<int16_t>(index));
    set(fighter[player].p, player_record::combat_state_rec, state_of(player, index));
}

uint32_t FighterFixture::settings(uint32_t player) const {
    return modes::player_settings.address + modes::player_settings_record::size * player;
}

uint32_t FighterFixture::controller(uint32_t player) const {
    return kernel::controller_records.address + kernel::controller_record::size * player;
}

void FighterFixture::set_computer(uint32_t player, bool computer) {
    memory.set_u8(settings(player) + modes::player_settings_record::is_computer.offset, computer ? 1 : 0);
}

void FighterFixture::set_frame(uint32_t player, int16_t value) { set(fighter[player].object, game_object::timer, value); }

int16_t FighterFixture::frame(uint32_t player) { return field(fighter[player].object, game_object::timer); }

// Each address is registered with the overlay loader as a loaded function, so calls to that
// address run the given host function.
void FighterFixture::stand_at(std::initializer_list<std::pair<uint32_t, morvex_func_t*>> functions) {
    for (const auto& [address, function] : functions) {
        morvex::overlays::add_loaded_function(static_cast<int32_t>(address), function);
    }
}

} // namespace quellmar::test
