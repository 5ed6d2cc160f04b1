// The round's transition log: every transition of both fighters with their
// health and the frames to the next one, in a ring of 512 entries.

#include "replay_records.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

constexpr uint32_t shortest_replayed_round = 60; // frames since the round started

int16_t health_of(uint8_t* rdram, uint32_t side) {
    return read(rdram, fighter_object(rdram, side), game_object::health);
}

} // namespace

// log_transition_state(record): nothing while chained transitions are
// suppressed or once the round is decided.
extern "C" void log_transition_state(uint8_t* rdram, morvex_context* ctx) {
    if (read(rdram, fighting::transition_lock) != 0 || read(rdram, round_end_flag) != 0) {
        return;
    }
    const uint32_t record = a0(ctx);
    const uint32_t side = read(rdram, record, player_record::player_index) & 1;
    const uint32_t next = read(rdram, fighting::replay_next);
    const uint32_t entry = replay_entry(next);
    write(rdram, entry, replay_log_entry::transition,
          static_cast<int16_t>(read(rdram, record, player_record::transition_id)));
    write(rdram, entry, replay_log_entry::gap, replay_end_gap);
    write(rdram, entry, replay_log_entry::player, static_cast<uint8_t>(side));
    write(rdram, entry, replay_log_entry::health[side], health_of(rdram, side));
    write(rdram, entry, replay_log_entry::health[1 - side], health_of(rdram, 1 - side));

    const uint32_t now = read(rdram, kernel::frame_counter);
    write(rdram, replay_entry(next - 1), replay_log_entry::gap,
          static_cast<uint8_t>(now - read(rdram, replay_last_stamp)));
    write(rdram, replay_last_stamp, now);

    const uint16_t written = static_cast<uint16_t>((next + 1) & replay_index_mask);
    write(rdram, fighting::replay_next, written);
    if (written == read(rdram, fighting::replay_oldest)) {
        // The ring is full: the oldest entry goes, and the round flow hears of it.
        write(rdram, fighting::replay_oldest, static_cast<uint16_t>((written + 1) & replay_index_mask));
        write(rdram, round_result_ready, 1);
    }
}

// replay_schedule_start: the replay is set up after the next frame's lists
// are closed, for a round of at least 60 frames.
extern "C" void replay_schedule_start(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t elapsed = read(rdram, kernel::frame_counter) - read(rdram, fighting::replay_round_stamp);
    if (elapsed < shortest_replayed_round) {
        return_u32(ctx, 0);
        return;
    }
    call_game(rdram, ctx, set_post_render_hook, address_of::replay_setup, 0);
    return_u32(ctx, 1);
}
