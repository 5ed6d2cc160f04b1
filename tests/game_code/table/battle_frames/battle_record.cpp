#include "battle_record.h"

#include <algorithm>

#include "game_common/memory.h"
#include "game_fighting/memory_map.h"
#include "game_kernel/memory_map.h"
#include "game_modes/functions.h"
#include "game_modes/memory_map.h"

namespace quellmar::test {

namespace {

uint32_t settings_of(uint32_t side) {
    return modes::player_settings.address + side * modes::player_settings_record::size;
}

// A round's clock starts at 30 seconds a step of its setting, plus 30.
constexpr int seconds_per_setting = 30;

struct ClockWatch {
    uint32_t clock = 0;
    int ticks = 0;
    int last_delay = 0;
    // The digits a frame draws were set before its clock ticked: a tick
    // seen at this read shows from the next frame on.
    int shown = 0;
};
ClockWatch watched;

int watched_wins[2] = {};

} // namespace

uint32_t fighter_object(uint8_t* rdram, uint32_t side) {
    return read(rdram, fighting::player_records.address + side * fighting::player_record::size,
                fighting::player_record::object);
}

int health_of(uint8_t* rdram, uint32_t side) {
    return std::max<int>(read(rdram, fighter_object(rdram, side), kernel::game_object::health), 0);
}

int full_health(uint8_t* rdram, uint32_t side) {
    return read(rdram, settings_of(side), modes::player_settings_record::start_health);
}

int rounds_shown_won(uint32_t side) { return watched_wins[side]; }

void watch_round(uint8_t* rdram) {

    const uint32_t clock = read(rdram, kernel::hud_option_element);
    if (clock != watched.clock) watched = {clock, 0, 0, 0};
    watched.shown = watched.ticks;
    const uint32_t task = clock != 0 ? read(rdram, clock, kernel::game_object::current_task) : 0;
    if (task == 0 || read(rdram, task, kernel::object_task::callback) != modes::address_of::func_80028F38) {
        // Before a round's fight the clock waits at its start, and the
        // round's HUD shows the rounds won so far.
        watched = {clock, 0, 0, 0};
        for (uint32_t side = 0; side < 2; side++) {
            watched_wins[side] = read(rdram, settings_of(side), modes::player_settings_record::round_wins);
        }
        return;
    }
    // Each tick waits a second again: the wait left grows.
    const int delay = read(rdram, task, kernel::object_task::delay);
    if (delay > watched.last_delay) watched.ticks++;
    watched.last_delay = delay;
}

int clock_seconds(uint8_t* rdram) {
    const int setting = read(rdram, modes::option_timer);
    return seconds_per_setting * setting + seconds_per_setting - watched.shown;
}

} // namespace quellmar::test
