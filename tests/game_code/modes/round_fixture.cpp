/*
 * Builds the world the round-machine tests share on top of the mode fixture, and gives them
 * helpers. SetUp writes 23 message templates whose names, joined to the ".B" suffix, match images
 * loaded under three tags. It sets the match options and both fighters at 400 health, and lays out
 * a clock with its units digit, ten win markers per side and two health-bar parts where the HUD
 * pointers find them. Every round step is registered at its address, so run_step can run a
 * callback written into a task, and func_8001E188 answers from next_opponent. The step, delay and
 * flag helpers all follow an object's current_task pointer.
 */
#include "round_fixture.h"

namespace quellmar::test {

namespace message_template_record = modes::hud_message_template;

namespace {

// Message names are 8 bytes apart; slot 30 lies past the 23 templates and is used by
// unload_message.
constexpr uint32_t message_names = 0x80054A00;
// Holds the clock, its units digit and, from + 0x3000, the win markers at 0x100 apart.
constexpr uint32_t hud_objects = 0x80390000;
constexpr uint32_t bar_records = 0x80393000;
constexpr uint32_t message_count = 23;
// Image data for message n is at + 0x100 × n; message() finds objects by this address.
constexpr uint32_t message_models = 0x80500000;

} // namespace

void RoundFixture::SetUp() {
    ModeFixture::SetUp();
    // The code under test appends this suffix to a template's name before looking the image up.
    write_string(modes::message_name_suffix.address, ".B");
    for (uint32_t n = 0; n < message_count; n++) {
        const uint32_t name = message_names + 8 * n;
        write_string(name, "M" + std::to_string(n));
        const uint32_t t = message_template(n);
        set(t, message_template_record::name, name);
        set(t, message_template_record::display_time, static_cast<uint16_t>(100 + n));
        set(t, message_template_record::fade_step, 16);
        set(t, message_template_record::task, modes::address_of::func_80015D60);
        set(t, message_template_record::sound, static_cast<int32_t>(n));
        // The intro looks images up under 0xABAB and win messages under 1 or 0, so each image is
        // loaded under all three tags.
        for (uint16_t tag : {uint16_t{0xABAB}, uint16_t{0}, uint16_t{1}}) {
            load("M" + std::to_string(n) + ".B", tag, 0, message_models + 0x100 * n);
        }
    }
    // The default match: two rounds, timer setting 1 (60 seconds) and request 20.
    memory.set_u16(modes::option_rounds.address, 2);
    memory.set_u16(modes::option_timer.address, 1);
    memory.set_u16(modes::game_request.address, 20);
    // settings takes the side, the character and a computer flag: characters 3 and 7, both human.
    settings(0, 3, 0);
    settings(1, 7, 0);
    for (uint32_t side = 0; side < 2; side++) {
        set(settings_of(side), settings_record::start_health, 400);
    }
    // Health equals the starting health, which the perfect-round check compares against.
    health(400, 400);

    clock = hud_objects;
    units = hud_objects + game_object::size;
    set(clock, game_object::current_task, hud_objects + 0x2000);
    set(clock, game_object::kind_words[0], units);
    // The clock reaches its units digit through kind_words[0] and is itself found through
    // hud_option_element.
    memory.set_u32(kernel::hud_option_element.address, clock);
    for (uint32_t side = 0; side < 2; side++) {
        for (uint32_t k = 0; k < 10; k++) {
            // Side 1's markers follow side 0's: marker k of side s is at + 0x3000 + 0x100 × (10s +
            // k). Each side's pointer table has 4-byte entries.
            markers[side][k] = hud_objects + 0x3000 + 0x100 * (10 * side + k);
            memory.set_u32((side == 0 ? kernel::hud_markers_1 : kernel::hud_markers_2).address + 4 * k, markers[side][k]);
        }
    }
    bar_left = bar_records;
    bar_right = bar_records + kernel::sprite_part::size;
    memory.set_u32(kernel::hud_bar_parts.address, bar_left);
    memory.set_u32(kernel::hud_bar_parts.address + 4, bar_right);

    // Each step stands at its address, so get_function can resolve a task callback; func_80028F38
    // is the clock tick.
    stand_at({{modes::address_of::func_80017C88, ::func_80017C88},
              {modes::address_of::func_80017C3C, ::func_80017C3C},
              {modes::address_of::func_80017B3C, ::func_80017B3C},
              {modes::address_of::func_8001792C, ::func_8001792C},
              {modes::address_of::func_80017A90, ::func_80017A90},
              {modes::address_of::func_800177C0, ::func_800177C0},
              {modes::address_of::func_80017728, ::func_80017728},
              {modes::address_of::func_80017650, ::func_80017650},
              {modes::address_of::func_800173DC, ::func_800173DC},
              {modes::address_of::func_80017304, ::func_80017304},
              {modes::address_of::func_80016F6C, ::func_80016F6C},
              {modes::address_of::func_800171EC, ::func_800171EC},
              {modes::address_of::func_80016880, ::func_80016880},
              {modes::address_of::func_80016C34, ::func_80016C34},
              {modes::address_of::func_80016B6C, ::func_80016B6C},
              {modes::address_of::func_80016A00, ::func_80016A00},
              {modes::address_of::func_800168F0, ::func_800168F0},
              {modes::address_of::func_800169C4, ::func_800169C4},
              {modes::address_of::func_80015CD8, ::func_80015CD8},
              {modes::address_of::func_80015D60, ::func_80015D60},
              {modes::address_of::func_80015E24, ::func_80015E24},
              {modes::address_of::func_80016144, ::func_80016144},
              {modes::address_of::func_80028F38, ::func_80028F38}});
    // The lambda reads next_opponent at call time, so a test may change it after SetUp.
    callee_fakes().on("func_8001E188", [this](uint8_t*, morvex_context* c) { return_s32(c, next_opponent); });
}

// func_80017CA8 stores the worker it creates in round_worker, which is read back here.
uint32_t RoundFixture::start_round() {
    call(::func_80017CA8);
    return memory.u32(modes::round_worker.address);
}

// Reads the task callback through the object's current_task pointer; delay_of and task_flags_of
// read their fields the same way.
uint32_t RoundFixture::step_of(uint32_t object) {
    return field(field(object, game_object::current_task), object_task::callback);
}
int16_t RoundFixture::delay_of(uint32_t object) {
    return field(field(object, game_object::current_task), object_task::delay);
}
uint32_t RoundFixture::task_flags_of(uint32_t object) {
    return field(field(object, game_object::current_task), object_task::flags);
}
// Resolves the callback address to the registered function and calls it once with the object, as
// one frame of that task.
void RoundFixture::run_step(uint32_t object) { call(get_function(static_cast<int32_t>(step_of(object))), {object}); }
void RoundFixture::set_step(uint32_t object, uint32_t step) {
    set(field(object, game_object::current_task), object_task::callback, step);
}

void RoundFixture::health(int16_t h0, int16_t h1) {
    set(fighter[0].object, game_object::health, h0);
    set(fighter[1].object, game_object::health, h1);
}
void RoundFixture::wins(int16_t w0, int16_t w1) {
    set(settings_of(0), settings_record::round_wins, w0);
    set(settings_of(1), settings_record::round_wins, w1);
}
uint8_t RoundFixture::input_active(uint32_t side) { return field(controller(side), controller_record::enabled); }

uint32_t RoundFixture::message_template(uint32_t n) const {
    return modes::hud_message_table.address + modes::hud_message_template::size * n;
}

// Searches from the newest made object, so a message made twice gives its latest object.
uint32_t RoundFixture::message(uint32_t n) const {
    for (auto m = made.rbegin(); m != made.rend(); ++m) {
        if (m->kind == "model" && m->data == message_models + 0x100 * n) return m->object;
    }
    return 0;
}

// Points template n at the name "NONE", for which no image was loaded, so the lookup finds nothing
// and no message object is made.
void RoundFixture::unload_message(uint32_t n) {
    set(message_template(n), message_template_record::name, message_names + 8 * 30);
    write_string(message_names + 8 * 30, "NONE");
}

// The ladder has 11 bytes per side, one per character.
uint32_t RoundFixture::ladder_byte(uint32_t side, uint32_t character) const {
    return memory.u8(fighting::ladder_progress.address + 11 * side + character);
}

// mark must not exceed the log's length.
std::vector<std::string> RoundFixture::log_since(size_t mark) const {
    const std::vector<std::string> all = log();
    return {all.begin() + static_cast<std::ptrdiff_t>(mark), all.end()};
}

// The five calls of making message n: sound stop, name copy, suffix, a lookup under the tag as the
// log prints it, and the model made with 1000, the template task and the image data.
std::vector<std::string> RoundFixture::making(uint32_t n, const std::string& tag) {
    const std::string name = "M" + std::to_string(n);
    return {"sound_stop(2)", "str_copy(\"\"," + hex(message_names + 8 * n) + ")",
            "str_concat(\"" + name + "\"," + hex(modes::message_name_suffix.address) + ")",
            "asset_find(\"" + name + ".B\"," + tag + ")",
            "create_model_instance(\"\",1000,80015D60," + hex(message_models + 0x100 * n) + ")"};
}

} // namespace quellmar::test

// Each callee listed here is faked; the number matches how many arguments it shows in the logged
// calls.
MODES_FAKE(task_execute, 1)
MODES_FAKE(sound_stop, 1)
MODES_FAKE(sound_set_pan, 2)
MODES_FAKE(replay_respawn_player, 1)
MODES_FAKE(func_80021D30, 0)
MODES_FAKE(func_80029130, 0)
MODES_FAKE(model_change_animation, 1)
MODES_FAKE(func_80012AF4, 1)
MODES_FAKE(model_update_animated_params, 1)
MODES_FAKE(model_update, 1)
MODES_FAKE(func_8001E188, 1)
MODES_FAKE(func_800194E0, 1)
MODES_FAKE(player_select_transition, 2)
MODES_FAKE(func_80025B40, 0)
