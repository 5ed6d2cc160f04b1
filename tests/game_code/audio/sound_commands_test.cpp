// The game's sound and music commands on the audio service: attaching banks,
// playing, stopping, panning and setting volumes on the three channels, the
// music commands, and the exit fade.

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "game_kernel/memory_map.h"
#include "game_test/callee_fakes.h"
#include "service_rig.h"

namespace quellmar::test {
namespace {

using namespace quellmar::audio;

// A sound that holds until it is stopped, and stops at once.
const SoundSpec held{.wave_offset = 0, .wave_bytes = 64, .decay = -1, .release = 0};

// One pending event of a channel's sound player as read back from RDRAM: its type, the slot it
// names (-1 when its state pointer is null) and the word 8 bytes into the event, which carries
// volumes as value << 16 and pans as value << 24 in the tests below.
struct SoundEvent {
    int16_t type;
    int32_t slot; // index in the player
    uint32_t value;
    bool operator==(const SoundEvent&) const = default;
};

// Reads the game's channel players straight from RDRAM. The players are 88 bytes apart from
// sound_players.address, and each player's slots are 48 bytes apart from its sndState pointer.
class SoundCommands : public ServiceRig {
protected:
    // Channel 2, for example, is at sound_players.address + 176.
    static uint32_t player(uint32_t channel) { return sound_players.address + 88 * channel; }
    uint32_t slot(uint32_t channel, int32_t index) {
        // Slot 2 of a channel is at sndState + 96.
        return read(rdram(), player(channel), sound_player::sndState) + 48 * static_cast<uint32_t>(index);
    }
    int32_t slot_state(uint32_t channel, int32_t index) {
        return read(rdram(), slot(channel, index), sound_state::state);
    }
    // The channel player's pending events.
    std::vector<SoundEvent> events(uint32_t channel) {
        std::vector<SoundEvent> out;
        // Event state pointers are turned back into slot indexes relative to this base.
        const uint32_t base = read(rdram(), player(channel), sound_player::sndState);
        // The walk starts at the link 8 bytes into the player's event queue and follows next
        // pointers until a null link, so the events come out in list order.
        for (uint32_t i = read(rdram(), player(channel) + sound_player::evtq.offset + 8, audio_link::next); i != 0;
             i = read(rdram(), i, audio_link::next)) {
            // Each queue item holds its event at event_item::evt.offset, and the fields are read
            // from there.
            const uint32_t e = i + event_item::evt.offset;
            const uint32_t s = read(rdram(), e, sndp_event::state);
            // A state at base + 96 gives slot (96 / 48) = 2, and a null state gives -1.
            out.push_back({read(rdram(), e, sndp_event::type), s == 0 ? -1 : static_cast<int32_t>((s - base) / 48),
                           memory.u32(e + 8)});
        }
        return out;
    }
    // Filters events() by type and keeps their order, so sequences of one kind can be compared on
    // their own.
    std::vector<SoundEvent> events_of(uint32_t channel, int16_t type) {
        std::vector<SoundEvent> out;
        for (const SoundEvent& e : events(channel)) {
            if (e.type == type) out.push_back(e);
        }
        return out;
    }
    // A negative index is passed through the cast, so -1 reaches sound_play as 0xFFFFFFFF.
    void play(uint32_t channel, int32_t index) { call(sound_play, {channel, static_cast<uint32_t>(index)}); }
    void set_mirror(uint32_t channel, uint8_t mirror) {
        // Controller records are 14 bytes apart, and the channel picks the record whose mirror
        // byte is set.
        write(rdram(), kernel::controller_records.address + 14 * channel, kernel::controller_record::mirror, mirror);
    }
    uint32_t music() { return read(rdram(), music_player_ptr); }
    uint8_t music_channel_volume() {
        // Follows the music player's chanState pointer and reads the vol byte of the channel state
        // found there, which controller 7 changes in the sequences below.
        return read(rdram(), read(rdram(), music(), seq_player::chanState), channel_state::vol);
    }
};

// The event types these tests look for; sound_player_test sees the same numbers queued by play,
// stop, pan and volume requests.
constexpr int16_t sndp_play = 0, sndp_stop = 1, sndp_pan = 2, sndp_volume = 3;

TEST_F(SoundCommands, AttachingABankGivesEachSoundASlotAtTheEffectsVolume) {
    // The default volume is copied into sound_volume, and each attached slot gets a volume event
    // with 20000 << 16.
    write(rdram(), sound_volume_default, 20000);
    const uint32_t inst = attach(1, {held, held, held});
    EXPECT_EQ(read(rdram(), sound_counts[1]), 3);
    EXPECT_EQ(read(rdram(), sound_on), 1u);
    EXPECT_EQ(read(rdram(), sound_volume), 20000);
    EXPECT_EQ(read(rdram(), current_sound_player), player(1));
    for (int32_t k = 0; k < 3; k++) {
        // The id table holds one 16-bit id per sound, numbered 0, 1, 2 in bank order.
        EXPECT_EQ(memory.u16(read(rdram(), sound_id_tables[1]) + 2 * static_cast<uint32_t>(k)),
                  static_cast<uint16_t>(k));
        // Slot k holds the k-th sound pointer, which is listed from offset 0x10 of the instrument
        // that attach returns.
        EXPECT_EQ(read(rdram(), slot(1, k), sound_state::sound),
                  memory.u32(inst + 0x10 + 4 * static_cast<uint32_t>(k)));
    }
    EXPECT_EQ(events(1),
              (std::vector<SoundEvent>{
                  {sndp_volume, 0, 20000u << 16}, {sndp_volume, 1, 20000u << 16}, {sndp_volume, 2, 20000u << 16}}));
}

TEST_F(SoundCommands, AttachmentsThatCannotBeUsedWhole) {
    // Channels above 1 are the system channel.
    const uint32_t system_bank = read(rdram(), sound_bank_buffers[2]);
    memory.write_bytes(system_bank, bank_file({InstrumentSpec{.sounds = {held}}}));
    write(rdram(), sound_bank_loaded[2], 1);
    // The third argument is 7, yet the count lands in channel 2, the system channel.
    call(sound_init_player, {system_bank, sound_waves, 7});
    EXPECT_EQ(read(rdram(), sound_counts[2]), 1);

    // No wave-table base: nothing happens.
    SetUp();
    call(sound_init_player, {read(rdram(), sound_bank_buffers[0]), 0, 0});
    EXPECT_EQ(read(rdram(), sound_counts[0]), 0);
    EXPECT_EQ(read(rdram(), sound_on), 0u);

    // An instrument without sounds: a count of 0, and sound is on.
    SetUp();
    attach(0, {});
    EXPECT_EQ(read(rdram(), sound_counts[0]), 0);
    EXPECT_EQ(read(rdram(), sound_on), 1u);

    // More sounds than the id table holds: the first 30 are attached, and
    // nothing is written past the table.
    SetUp();
    // The table has room for 30 16-bit ids (bytes 0 to 59). The marker at byte 60 shows that the
    // 31st to 35th ids were not written.
    const uint32_t table = read(rdram(), sound_id_tables[0]);
    memory.set_u32(table + 60, 0xAAAAAAAAu);
    attach(0, std::vector<SoundSpec>(35, held));
    EXPECT_EQ(read(rdram(), sound_counts[0]), 30);
    EXPECT_EQ(memory.u16(table + 58), 29u);
    EXPECT_EQ(memory.u32(table + 60), 0xAAAAAAAAu);
    EXPECT_EQ(read(rdram(), slot(0, 30), sound_state::sound), 0u);

    // Sounds that find no slot (the player has 42) leave the channel unusable.
    attach(0, std::vector<SoundSpec>(30, held));
    EXPECT_EQ(read(rdram(), sound_counts[0]), -1);
    const size_t before = events(0).size();
    play(0, 0);
    call(sound_set_volume, {0, 100});
    EXPECT_EQ(events(0).size(), before);

    // A file that is not a bank the library reads.
    SetUp();
    const uint32_t buffer = read(rdram(), sound_bank_buffers[1]);
    memory.write_bytes(buffer, bank_file({InstrumentSpec{.sounds = {held}}}));
    // The first halfword is overwritten so that the header is no longer one the library accepts.
    memory.set_u16(buffer, 0x4232);
    write(rdram(), sound_bank_loaded[1], 1);
    call(sound_init_player, {buffer, sound_waves, 1});
    EXPECT_EQ(read(rdram(), sound_counts[1]), -1);
}

TEST_F(SoundCommands, SoundPlayPlaysOnTheChannelsPlayer) {
    attach(2, {held, held});
    write(rdram(), sound_on, 0);
    // Channel 5 is above 1, so the sound plays on channel 2's player. The play also sets the
    // target, posts a play event with value 0, and switches sound_on back on.
    play(5, 1);
    EXPECT_EQ(read(rdram(), current_sound_player), player(2));
    EXPECT_EQ(read(rdram(), player(2), sound_player::target), 1);
    EXPECT_EQ(events(2).back(), (SoundEvent{sndp_play, 1, 0}));
    EXPECT_EQ(read(rdram(), queued_sounds[2]), -1);
    EXPECT_EQ(read(rdram(), sound_on), 1u);
    const size_t before = events(2).size();
    // An index past the bank's two sounds, a negative index and a channel without a bank each post
    // no event.
    play(2, 2);
    play(2, -1);
    play(0, 0); // channel 0 has no bank
    EXPECT_EQ(events(2).size(), before);
    EXPECT_TRUE(events(0).empty());
    video_frame();
    // The slot's state turns to 1 only once the frame's audio task has run the player's handler.
    EXPECT_EQ(slot_state(2, 1), 1) << "played in the next audio frame";
}

TEST_F(SoundCommands, PlayerSidesFollowTheWayTheirControlsAreMirrored) {
    attach(0, {held, held});
    // With mirror 1 the first play pans slot 1, then slot 0, to 20. Switching back to mirror 0
    // posts two more pans, with slot 0 ending at 100.
    set_mirror(0, 1);
    play(0, 0);
    EXPECT_EQ(read(rdram(), side_mirror[0]), 1u);
    EXPECT_EQ(events_of(0, sndp_pan), (std::vector<SoundEvent>{{sndp_pan, 1, 20u << 24}, {sndp_pan, 0, 20u << 24}}));
    play(0, 0);
    EXPECT_EQ(events_of(0, sndp_pan).size(), 2u) << "an unchanged mirror changes no pan";
    set_mirror(0, 0);
    play(0, 1);
    EXPECT_EQ(events_of(0, sndp_pan).back(), (SoundEvent{sndp_pan, 0, 100u << 24}));
    EXPECT_EQ(events_of(0, sndp_pan).size(), 4u);

    // After the win message the sides stay where they are, though the mirror is followed.
    write(rdram(), pan_frozen, 1);
    set_mirror(0, 1);
    play(0, 0);
    EXPECT_EQ(read(rdram(), side_mirror[0]), 1u);
    EXPECT_EQ(events_of(0, sndp_pan).size(), 4u);
    call(func_80021D30);
    EXPECT_EQ(read(rdram(), pan_frozen), 0u);
    play(0, 0);
    EXPECT_EQ(events_of(0, sndp_pan).size(), 4u) << "the pans come back only with the next change";

    // pan_disabled blocks sound_set_pan itself.
    write(rdram(), pan_disabled, 1);
    call(sound_set_pan, {0, 64});
    EXPECT_EQ(events_of(0, sndp_pan).size(), 4u) << "panning is switched off";
    write(rdram(), pan_disabled, 0);
    attach(2, {held});
    // A pan argument of 0x140 arrives as 0x40, so the event carries 0x40 << 24.
    call(sound_set_pan, {9, 0x140});
    EXPECT_EQ(events_of(2, sndp_pan), (std::vector<SoundEvent>{{sndp_pan, 0, 0x40u << 24}})) << "channel 9 is 2";
}

TEST_F(SoundCommands, ABusySoundIsStoppedAndTheLastOneQueuedIsPlayedWhenThePlayerIsFree) {
    attach(1, {held, held});
    play(1, 0);
    play(1, 1);
    video_frame();
    ASSERT_EQ(slot_state(1, 0), 1);
    ASSERT_EQ(slot_state(1, 1), 1);
    // Playing a slot that is still in state 1 posts a stop and keeps the index in queued_sounds
    // instead of playing it.
    play(1, 0);
    EXPECT_EQ(read(rdram(), queued_sounds[1]), 0);
    play(1, 1);
    EXPECT_EQ(read(rdram(), queued_sounds[1]), 1) << "only the last sound queued is kept";
    EXPECT_EQ(events_of(1, sndp_stop).size(), 2u);
    // This frame carries out the two stops, and the retry at task submission clears queued_sounds.
    // The next frame plays the queued sound 1, which is why slot 1 ends at 1 and slot 0 ends at 0.
    video_frame(); // the stops, then the retry at the task submission
    EXPECT_EQ(read(rdram(), queued_sounds[1]), -1);
    video_frame();
    EXPECT_EQ(slot_state(1, 0), 0);
    EXPECT_EQ(slot_state(1, 1), 1);
}

TEST_F(SoundCommands, StopCommandsStopTheChannelsSounds) {
    attach(0, {held, held, held});
    for (int32_t i = 0; i < 3; i++) play(0, i);
    video_frame();
    write(rdram(), sound_on, 0);
    // Stopping one sound also sets sound_on back to 1, as play does.
    call(sound_stop_one, {0, 1});
    EXPECT_EQ(events(0), (std::vector<SoundEvent>{{sndp_stop, 1, 0}}));
    EXPECT_EQ(read(rdram(), sound_on), 1u);
    // Index 5 is past the bank's three sounds, so nothing is posted.
    call(sound_stop_one, {0, 5});
    EXPECT_EQ(events(0).size(), 1u);

    write(rdram(), stop_request_count, 0);
    // sound_stop posts one stop per slot from the last down to the first, after the earlier stop
    // of slot 1, and stop_request_count counts up by 3.
    call(sound_stop, {0});
    EXPECT_EQ(events_of(0, sndp_stop),
              (std::vector<SoundEvent>{{sndp_stop, 1, 0}, {sndp_stop, 2, 0}, {sndp_stop, 1, 0}, {sndp_stop, 0, 0}}));
    EXPECT_EQ(read(rdram(), stop_request_count), 3);
    call(sound_stop, {3}); // there is no channel 3
    EXPECT_EQ(read(rdram(), stop_request_count), 3);
    write(rdram(), sound_on, 0);
    // sound_stop_all does nothing while sound_on is 0. With sound on, it raises the count by 3
    // again, from 3 to 6.
    call(sound_stop_all);
    EXPECT_EQ(read(rdram(), stop_request_count), 3) << "not while sound is off";
    write(rdram(), sound_on, 1);
    call(sound_stop_all);
    EXPECT_EQ(read(rdram(), stop_request_count), 6);
}

TEST_F(SoundCommands, VolumeCommands) {
    attach(2, {held});
    const size_t before = events(2).size();
    call(sound_set_volume, {1, 1000}); // channel 1 has no bank
    // Channel 9 maps to 2, and 0x12345 arrives as 0x2345, so one event with 0x2345 << 16 is added.
    call(sound_set_volume, {9, 0x12345});
    EXPECT_EQ(events(2).size(), before + 1);
    EXPECT_EQ(events(2).back(), (SoundEvent{sndp_volume, 0, 0x2345u << 16}));
    write(rdram(), music_volume, 77);
    call(music_set_volume, {1800});
    // music_set_volume posts event type 10 on the music player. Running the music player's handler
    // applies it to seq_player::vol.
    EXPECT_EQ(pending_events(music() + seq_player::evtq.offset).back().type, 10);
    call(__seqpVoiceHandler, {music()});
    EXPECT_EQ(read(rdram(), music(), seq_player::vol), 1800);
    EXPECT_EQ(read(rdram(), music_volume), 77) << "the stored volume stays";
}

TEST_F(SoundCommands, TheExitFadeSilencesEverythingIn28Frames) {
    attach(0, {held});
    load_music({InstrumentSpec{.sounds = {held}}}, MidiTrack{}.end(1000).file(480));
    write(rdram(), stop_request_count, 0);
    const uint32_t object = new_object();
    // Each call takes 1213 from both volumes, starting at 32767. After 27 calls this gives 32767 -
    // 32751 = 16, while the owner's update word stays 0.
    for (int32_t f = 1; f <= 27; f++) {
        call(audio_fade_out_all, {object});
        ASSERT_EQ(read(rdram(), sound_volume), 32767 - 1213 * f);
        ASSERT_EQ(read(rdram(), music_volume), 32767 - 1213 * f);
    }
    EXPECT_EQ(read(rdram(), sound_volume), 16);
    EXPECT_EQ(read(rdram(), audio_fade_flags) & 1, 1);
    EXPECT_EQ(read(rdram(), object, kernel::game_object::update), 0u);
    EXPECT_EQ(events_of(0, sndp_volume).back(), (SoundEvent{sndp_volume, 0, 16u << 16}));
    // The 28th call brings both volumes to 0 and stops the sounds and the music (event 17).
    // stop_request_count becomes 2, and the object's update becomes func_80021778.
    call(audio_fade_out_all, {object});
    EXPECT_EQ(read(rdram(), sound_volume), 0);
    EXPECT_EQ(read(rdram(), music_volume), 0);
    EXPECT_EQ(events_of(0, sndp_stop).size(), 1u) << "the sounds were stopped";
    EXPECT_EQ(pending_events(music() + seq_player::evtq.offset).back().type, 17) << "and the music";
    EXPECT_EQ(read(rdram(), stop_request_count), 2);
    EXPECT_EQ(read(rdram(), object, kernel::game_object::update), address_of::func_80021778);

    // Without music the music volume drops to 0 at once.
    SetUp();
    attach(0, {held});
    call(audio_fade_out_all, {new_object()});
    EXPECT_EQ(read(rdram(), music_volume), 0);
    // The sound volume has taken only its first step, 32767 - 1213 = 31554.
    EXPECT_EQ(read(rdram(), sound_volume), 32767 - 1213);
}

TEST_F(SoundCommands, MusicPlayEndsTheFadesWorkAndTheCountdownTellsTheOwner) {
    load_music({InstrumentSpec{.sounds = {held}}}, MidiTrack{}.end(1000).file(480));
    const uint32_t with_music = new_object();
    // With music on, music_play posts event 15 at once, sets flag 0x10 on the object and calls
    // task_end.
    call(music_play, {with_music});
    EXPECT_EQ(pending_events(music() + seq_player::evtq.offset).back().type, 15);
    EXPECT_EQ(read(rdram(), with_music, kernel::game_object::flags), 0x10u);
    EXPECT_EQ(callee_fakes().texts("task_end").size(), 1u);

    write(rdram(), music_on, 0);
    const uint32_t without = new_object();
    // With music_on at 0, the first 15 calls only wait. The 16th call sets the flag.
    for (int i = 0; i < 15; i++) call(music_play, {without});
    EXPECT_EQ(read(rdram(), without, kernel::game_object::flags), 0u) << "15 frames of waiting";
    call(music_play, {without});
    EXPECT_EQ(read(rdram(), without, kernel::game_object::flags), 0x10u);
    const uint32_t fading = new_object();
    // With bit 0 of audio_fade_flags set, the object is released on its first call. This makes
    // three task_end calls in all: one for each object.
    write(rdram(), audio_fade_flags, 1);
    call(music_play, {fading});
    EXPECT_EQ(read(rdram(), fading, kernel::game_object::flags), 0x10u) << "the exit fade has begun";
    EXPECT_EQ(callee_fakes().texts("task_end").size(), 3u);

    callee_fakes().clear_calls();
    const uint32_t counting = new_object();
    // The first kind word goes down by one per call, from 1 to 0, -1 and then -2. task_end is
    // called only on the third call.
    write(rdram(), counting, kernel::game_object::kind_words[0], 1);
    call(func_80021778, {counting});
    call(func_80021778, {counting});
    EXPECT_TRUE(callee_fakes().calls().empty());
    call(func_80021778, {counting});
    EXPECT_EQ(read(rdram(), counting, kernel::game_object::kind_words[0]), static_cast<uint32_t>(-2));
    char expected[32];
    // The expected text is built the way callee_fakes records it, with the object address in
    // upper-case hex.
    std::snprintf(expected, sizeof expected, "task_end(%X)", counting);
    EXPECT_EQ(callee_fakes().texts(), std::vector<std::string>{expected});
}

TEST_F(SoundCommands, MusicStoppedAndStartedAgainGoesOnWhereTheSequenceStands) {
    load_music({InstrumentSpec{.sounds = {held}}},
               MidiTrack{}
                   .event(0, {0xB0, 7, 10})
                   .event(100, {0xB0, 7, 20})
                   .event(100, {0xB0, 7, 30})
                   .event(100, {0xB0, 7, 40})
                   .end(100)
                   .file(480),
               0);
    const uint32_t object = new_object();
    std::vector<uint8_t> heard;
    // Runs up to count frames, stopping early once until() holds. It records each channel volume
    // that differs from the last one heard.
    const auto frames = [&](int count, auto until) {
        for (int i = 0; i < count && !until(); i++) {
            video_frame();
            if (const uint8_t v = music_channel_volume(); heard.empty() || heard.back() != v) heard.push_back(v);
        }
    };
    call(music_play, {object});
    // The music plays until volume 20 is heard, is stopped and allowed to reach state 0, then is
    // played again until state 2. The heard list shows that the second play went on to 30 instead
    // of starting again at 10.
    frames(100, [&] { return !heard.empty() && heard.back() == 20; });
    call(music_stop);
    EXPECT_EQ(read(rdram(), stop_request_count), 1);
    frames(100, [&] { return read(rdram(), music(), seq_player::state) == 0; });
    call(music_play, {object});
    frames(200, [&] { return read(rdram(), music(), seq_player::state) == 2; });
    EXPECT_EQ(heard, (std::vector<uint8_t>{10, 20, 30, 40}));
}

} // namespace
} // namespace quellmar::test
