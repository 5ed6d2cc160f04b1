// The battle's announcements: a message object made from its template, the
// messages by index, the round number and the winner's message.

#include "guest_text.h"
#include "round_records.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

constexpr uint32_t message_flags = 0x1000800;
constexpr uint32_t fading = 0x2000;
constexpr uint8_t fading_alpha = 128;
constexpr int16_t first_delay = 2;
constexpr uint32_t fighter_channels[] = {0, 1};
constexpr uint32_t centre_pan = 64;
constexpr int32_t computer_win_sound = 7;
constexpr uint32_t final_round_message = 5;
constexpr uint32_t round_number_message = 6;
constexpr uint32_t first_win_message = 12;
constexpr uint32_t countdown_index = static_cast<uint32_t>(Message::countdown);
constexpr int16_t calls_on_removal = 0x8;
constexpr uint32_t frame_home = 0x10; // the callee's home words

uint32_t template_of(uint32_t index) { return hud_message_table.address + hud_message_template::size * index; }

} // namespace

namespace quellmar::modes {

uint32_t show_message(uint8_t* rdram, morvex_context* ctx, Message message) {
    return call_game(rdram, ctx, func_80015FB4, static_cast<uint32_t>(message));
}

} // namespace quellmar::modes

// create_hud_message(template, tag): the system channel's sounds stop; the
// message's model is the image named by the template and the suffix. 0 when
// the image is not loaded under `tag` or no object is free.
extern "C" void create_hud_message(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t message_template = a0(ctx);
    const uint32_t tag = a1(ctx);
    call_game(rdram, ctx, sound_stop, system_sound_channel);
    const uint32_t name = read(rdram, message_template, hud_message_template::name);
    uint32_t object = 0;
    {
        // Messages stand at the origin: a zeroed position record on the stack.
        GuestFrame origin_frame(ctx, frame_home + position_bytes);
        const uint32_t origin = origin_frame.local(frame_home);
        for (uint32_t i = 0; i < position_bytes; i += 4) {
            write_u32(rdram, origin + i, 0);
        }
        GuestText image(rdram, ctx, joined_length(rdram, {name, message_name_suffix.address}));
        image.assemble({name, message_name_suffix.address});
        object = create_named_model(rdram, ctx, origin, read(rdram, message_template, hud_message_template::task),
                                    image.address(), tag);
    }
    if (object != 0) {
        set_bits(rdram, object, game_object::flags, message_flags);
        write(rdram, object, message_countdown, read(rdram, message_template, hud_message_template::display_time));
        const uint16_t fade_step = read(rdram, message_template, hud_message_template::fade_step);
        if (fade_step != 0) {
            write(rdram, object, game_object::alpha, fading_alpha);
            set_bits(rdram, object, game_object::flags, fading);
            write(rdram, object, message_fade_step, fade_step);
        }
        write(rdram, object, message_sound, read(rdram, message_template, hud_message_template::sound));
        wait(rdram, object, first_delay);
    }
    return_u32(ctx, object);
}

// func_80015FB4(n): message n of the battle; the continue countdown's end
// (its removal) starts the game-over step.
extern "C" void func_80015FB4(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t index = a0(ctx) & 0xFFFF;
    const uint32_t object = call_game(rdram, ctx, create_hud_message, template_of(index), battle_tag);
    if (index == countdown_index && object != 0) {
        write(rdram, object, game_object::collision, address_of::func_80015F60);
        write(rdram, object, game_object::callback_flags,
              static_cast<int16_t>(read(rdram, object, game_object::callback_flags) | calls_on_removal));
    }
    return_u32(ctx, object);
}

// draw_round_number(n): the round number (its frame 2n), or the final round
// when both sides stand one win from the match. Answers the template's
// display time even when no message was made.
extern "C" void draw_round_number(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t round_index = a0(ctx);
    const int16_t last = static_cast<int16_t>(read(rdram, option_rounds) - 1);
    const bool final = round_wins_of(rdram, 0) == last && round_wins_of(rdram, 1) == last;
    const uint32_t message_template = template_of(final ? final_round_message : round_number_message);
    const uint32_t object = call_game(rdram, ctx, create_hud_message, message_template, battle_tag);
    if (object != 0) {
        write(rdram, object, game_object::timer, static_cast<int16_t>(2 * round_index));
    }
    return_u32(ctx, read(rdram, message_template, hud_message_template::display_time));
}

// draw_win_message(character, delay, side): the winner's message, hidden
// until its delay is over, from the winner's folder; a computer winner's
// sound is the computer's. Both fighter channels are centred and held there.
extern "C" void draw_win_message(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t character = a0(ctx);
    const int16_t delay = static_cast<int16_t>(a1(ctx));
    const uint32_t side = a2(ctx);
    const uint32_t object = call_game(rdram, ctx, create_hud_message, template_of(first_win_message + character), side);
    if (object != 0) {
        wait(rdram, object, delay);
        set_bits(rdram, object, game_object::flags, object_hidden);
        if (is_computer(rdram, side)) {
            write(rdram, object, message_sound, computer_win_sound);
        }
    }
    for (uint32_t channel : fighter_channels) {
        call_game(rdram, ctx, sound_set_pan, channel, centre_pan);
    }
    write(rdram, audio::pan_frozen, 1);
    return_u32(ctx, object);
}

// func_800156B0: nothing calls it; it reads the asset count and walks a
// record's entries without writing anything.
extern "C" void func_800156B0(uint8_t* rdram, morvex_context* ctx) { call_game(rdram, ctx, func_80025B40); }
