#pragma once
// Two fighters on synthetic RDRAM: their records, game objects with model
// records and the five tasks each, character data attached as the loader
// does, the shared action table, settings and controller records; the calls
// into other units recorded by stand-ins.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "game_test/character_data.h"
#include "game_common/call.h"
#include "game_fighting/functions.h"
#include "game_fighting/memory_map.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "game_modes/memory_map.h"
#include "game_test/callee_fakes.h"
#include "game_test/game_fixture.h"
#include "game_test/guest_callbacks.h"

namespace quellmar::test {

namespace game_object = kernel::game_object;
namespace object_task = kernel::object_task;
namespace model_record = models::model_record;

struct Fighter {
    uint32_t p = 0;      // player record
    uint32_t object = 0; // game object
    uint32_t model = 0;  // model record
    // animation, state, sound, camera and tracking tasks, in list order
    uint32_t tasks[5] = {};
    uint32_t animation_task() const { return tasks[0]; }
    uint32_t state_task() const { return tasks[1]; }
    uint32_t camera_task() const { return tasks[3]; }
};

// Where the fixture puts what the game would allocate.
inline constexpr uint32_t fixture_objects = 0x80300000;
inline constexpr uint32_t fixture_models = 0x80310000;
inline constexpr uint32_t fixture_tasks = 0x80320000;
inline constexpr uint32_t fixture_character_files = 0x80330000;
inline constexpr uint32_t fixture_camera = 0x80340000;
inline constexpr uint32_t fixture_end = 0x80400000;

// Words of a fighter object the fighter code uses.
inline constexpr Field<int32_t> vertical_acceleration{0x04}; // 16.16
inline constexpr Field<int32_t> vertical_velocity{0x14};     // 16.16
inline constexpr Field<int32_t> height{0x24};                // 0 on the floor, up is negative
inline constexpr Field<int32_t> throw_damage{0x98};
inline constexpr Field<int32_t> footstep_countdown{0x9C};

class FighterFixture : public GameFixture {
protected:
    void SetUp() override;

    // Writes the character data for `player` and attaches it to its record;
    // combat state 0 is playing.
    CharacterFile install(uint32_t player, const CharacterData& data);
    void action(int32_t index, const Action& a) { write_action(memory, index, a); }

    uint32_t state_of(uint32_t player, int32_t index) const;
    // Puts combat state `index` in place as current and playing.
    void play_state(uint32_t player, int32_t index);
    uint32_t settings(uint32_t player) const;
    uint32_t controller(uint32_t player) const;
    void set_computer(uint32_t player, bool computer);
    void set_frame(uint32_t player, int16_t value);
    int16_t frame(uint32_t player);
    uint32_t state_flags(uint32_t player) { return field(fighter[player].p, fighting::player_record::state_flags); }

    // Stands translated functions at their N64 addresses, for calls the game
    // makes through addresses held in records.
    static void stand_at(std::initializer_list<std::pair<uint32_t, morvex_func_t*>> functions);

    std::vector<std::string> calls() const { return callee_fakes().texts(); }

    Fighter fighter[2];
    uint32_t camera = fixture_camera;
    uint32_t camera_task = fixture_camera + 0x400;
};

} // namespace quellmar::test
