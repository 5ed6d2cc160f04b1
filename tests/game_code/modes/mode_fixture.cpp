/*
 * Stands in for the other units' functions so mode code can run on zeroed guest memory. SetUp
 * clears memory up to fixture_end, links two fighters and the camera at fixed addresses, and
 * registers fakes that hand out objects, layers and models from the fixture areas, answer asset
 * lookups, and work on guest strings. record_mode_call saves any argument that points into the
 * stack range as the string found there, keyed by the call's index, so log and log_of can later
 * show it quoted. main_loop does nothing until run_workers_in_main_loop has been called, and then
 * it runs the workers' update callbacks frame by frame.
 */
#include "mode_fixture.h"

#include <cstdio>
#include <cstring>

#include "morvex/overlays.h"

namespace quellmar::test {

namespace {

// A word in [stack_low, stack_high) counts as a pointer into the guest stack, and its string is
// saved when the call is logged.
constexpr uint32_t stack_low = 0x807F0000;
constexpr uint32_t stack_high = 0x80800000;

// Fighters, camera and their records, beside the creators' areas.
constexpr uint32_t fighter_objects = 0x80380000;
// The two fighter objects sit 0x400 apart from fighter_objects, so they end below this camera
// record; the camera's task is placed at camera + 0x300.
constexpr uint32_t camera_object = 0x80381000;
constexpr uint32_t fighter_models = 0x80382000;
constexpr uint32_t fighter_tasks = 0x80386000;
constexpr uint32_t fighter_states = 0x80388000;
constexpr uint32_t fighter_animation_tables = 0x80394000;
constexpr uint32_t made_animation_tables = 0x80398000;

// Strings on the guest stack of each call, by call and argument.
std::map<size_t, std::map<uint32_t, std::string>>& stack_texts() {
    // The map is a function-local static, so it lives across tests and only SetUp's clear()
    // empties it. Its keys must match callee_fakes' call indexes, which is why both are reset
    // together.
    static std::map<size_t, std::map<uint32_t, std::string>> texts;
    return texts;
}

// Reads bytes from address onward and stops at the first zero byte; the length read so far is the
// offset of the next byte.
std::string guest_string(uint8_t* rdram, uint32_t address) {
    std::string out;
    for (uint8_t c; (c = read_u8(rdram, address + static_cast<uint32_t>(out.size()))) != 0;) {
        out.push_back(static_cast<char>(c));
    }
    return out;
}

// Writes text.size() + 1 bytes, including the closing zero. For example, "ab" writes 'a', 'b', 0
// at address, address+1 and address+2.
void put_string(uint8_t* rdram, uint32_t address, const std::string& text) {
    for (size_t i = 0; i <= text.size(); i++) {
        write_u8(rdram, address + static_cast<uint32_t>(i), i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
    }
}

// Builds name(arg,arg,...). An argument saved by record_mode_call shows as its quoted string and
// any other as hex, so arguments "stage" and 3 give asset_find("stage",3).
std::string render(const FakeCall& call, size_t index) {
    std::string out = call.name + "(";
    const auto texts = stack_texts().find(index);
    for (size_t i = 0; i < call.args.size(); i++) {
        if (i != 0) out += ",";
        if (texts != stack_texts().end() && texts->second.count(static_cast<uint32_t>(i)) != 0) {
            out += "\"" + texts->second.at(static_cast<uint32_t>(i)) + "\"";
            continue;
        }
        out += hex(call.args[i]);
    }
    return out + ")";
}

} // namespace

// Twelve bytes hold the eight hex digits of any 32-bit value plus the zero. For example,
// 0x00001234 gives "1234".
std::string hex(uint32_t value) {
    char text[12];
    std::snprintf(text, sizeof(text), "%X", value);
    return text;
}

// The back layer gets depth 0 and the front layer depth 1. y is shown as its unsigned bits, so a y
// of -8 appears as FFFFFFF8. The second and fifth arguments are fixed at 0 and 10000.
std::vector<std::string> stage_calls(const StageCalls& stage) {
    const auto layer = [&](uint32_t name, int32_t y, uint32_t parallax, uint32_t depth) {
        return "bg_layer_create(" + hex(name) + ",0," + hex(static_cast<uint32_t>(y)) + "," + hex(parallax) +
               ",10000," + hex(depth) + "," + hex(stage.tag) + ")";
    };
    return {layer(stage.back, stage.back_y, stage.back_parallax, 0),
            layer(stage.front, stage.front_y, stage.front_parallax, 1),
            "func_8001B5B0(" + hex(stage.projection) + "," + hex(stage.tag) + ")"};
}

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> pieces) {
    std::vector<std::string> all;
    for (const std::vector<std::string>& piece : pieces) {
        all.insert(all.end(), piece.begin(), piece.end());
    }
    return all;
}

// index is the size before record() appends, so it equals this call's position in calls(), which
// render uses to find the saved strings. The strings are copied now, so later writes to the stack
// buffer leave the log unchanged.
void record_mode_call(const char* name, uint8_t* rdram, morvex_context* ctx, uint32_t words) {
    const size_t index = callee_fakes().calls().size();
    for (uint32_t i = 0; i < words; i++) {
        const uint32_t word = morvex::arg_u32(rdram, ctx, i);
        if (word >= stack_low && word < stack_high) {
            stack_texts()[index][i] = guest_string(rdram, word);
        }
    }
    callee_fakes().record(name, rdram, ctx, words);
}

void ModeFixture::SetUp() {
    // Cases of a table may run SetUp again on the same memory.
    std::memset(memory.host(0x80000000u), 0, fixture_end - 0x80000000u);
    callee_fakes().reset();
    reset_guest_callbacks();
    stack_texts().clear();
    made.clear();
    layers.clear();
    assets_.clear();
    frames_run.clear();
    loop_runs_ = false;

    // Each fighter's player record holds its object, its two tasks and its combat states. The
    // object points back to the record through kind_words[0], and combat_state_rec starts at the
    // first combat state.
    for (uint32_t i = 0; i < 2; i++) {
        SceneFighter& f = fighter[i];
        f.p = fighting::player_records.address + player_record::size * i;
        f.object = fighter_objects + 0x400 * i;
        f.model = fighter_models + 0x2000 * i;
        f.state_task = fighter_tasks + 0x400 * i;
        f.tracking_task = f.state_task + object_task::size;
        f.combat_states = fighter_states + 0x6000 * i;
        set(f.p, player_record::object, f.object);
        set(f.p, player_record::player_index, static_cast<uint16_t>(i));
        set(f.p, player_record::state_task, f.state_task);
        set(f.p, player_record::tracking_task, f.tracking_task);
        set(f.p, player_record::combat_states, f.combat_states);
        set(f.p, player_record::combat_state_rec, f.combat_states);
        set(f.object, game_object::kind_words[0], f.p);
        set(f.object, game_object::model, f.model);
        set(f.model, models::model_record::animation_table, fighter_animation_tables + 0x400 * i);
        // Publishes the fighter's object in the game's per-side slot so mode code finds it there.
        memory.set_u32(models::fighter_side[i].address, f.object);
    }
    camera = camera_object;
    set(camera, game_object::current_task, camera + 0x300);
    set(camera, game_object::first_task, camera + 0x300);
    memory.set_u32(models::camera_object.address, camera);

    auto& fakes = callee_fakes();
    // a0 is the worker's update callback; make_object gives the worker flag 0x8 and a task that
    // ends at once.
    fakes.on("create_worker", [this](uint8_t*, morvex_context* c) { return_u32(c, make_object("worker", a0(c))); });
    fakes.on("create_ui_element", [this](uint8_t* r, morvex_context* c) {
        // The element's task callback and starting timer come from the template that a1 points to.
        const uint32_t element = make_object("element", read(r, a1(c), kernel::ui_element_template::task));
        set(element, game_object::timer, read(r, a1(c), kernel::ui_element_template::first_frame));
        return_u32(c, element);
    });
    fakes.on("create_model_instance", [this](uint8_t*, morvex_context* c) {
        const uint32_t model = make_object("model", a2(c), a3(c));
        // When a0 is non-zero, the three position words are copied from it; a null a0 leaves the
        // position zero.
        for (uint32_t i = 0; a0(c) != 0 && i < 3; i++) set(model, game_object::position[i], memory.u32(a0(c) + 4 * i));
        return_u32(c, model);
    });
    fakes.on("bg_layer_create", [this](uint8_t* r, morvex_context* c) {
        // Layers follow one another from fixture_layers in creation order. Each takes layer_height
        // as it is at the time of the call, and its flags come from argument 5, which stage_calls
        // fills with the stage's tag.
        const uint32_t layer = fixture_layers + kernel::bg_layer::size * static_cast<uint32_t>(layers.size());
        set(layer, kernel::bg_layer::height, layer_height);
        set(layer, kernel::bg_layer::y_base, static_cast<int32_t>(a2(c)));
        set(layer, kernel::bg_layer::flags, morvex::arg_u32(r, c, 5));
        layers.push_back(layer);
        return_u32(c, layer);
    });
    fakes.on("asset_find", [this](uint8_t* r, morvex_context* c) {
        // Looks up the name and tag pair that load() registered; an unknown pair returns -1.
        const auto found = assets_.find({guest_string(r, a0(c)), static_cast<uint16_t>(a1(c))});
        return_s32(c, found != assets_.end() ? found->second : -1);
    });
    fakes.on("func_80037394", [this](uint8_t*, morvex_context* c) { return_u32(c, animation_frames); });
    fakes.on("str_copy", [](uint8_t* r, morvex_context* c) { put_string(r, a0(c), guest_string(r, a1(c))); });
    fakes.on("str_concat", [](uint8_t* r, morvex_context* c) {
        // Reads the destination string before overwriting it, so the result is the old text
        // followed by a1's text.
        put_string(r, a0(c), guest_string(r, a0(c)) + guest_string(r, a1(c)));
    });
    fakes.on("str_compare", [](uint8_t* r, morvex_context* c) {
        // Returns only 0 for equal strings and 1 otherwise, never an ordering.
        return_u32(c, guest_string(r, a0(c)) == guest_string(r, a1(c)) ? 0 : 1);
    });
    fakes.on("game_main_loop", [this](uint8_t*, morvex_context*) { main_loop(); });
}

// Objects, tasks and model records are indexed by the count of all objects made so far, whatever
// their kind, so a model made after two workers uses slot 2. A worker keeps its callback in update
// and gets a task_end task; elements and models keep it in their task.
uint32_t ModeFixture::make_object(const std::string& kind, uint32_t callback, uint32_t data) {
    const uint32_t n = static_cast<uint32_t>(made.size());
    const uint32_t object = fixture_objects + game_object::size * n;
    const uint32_t task = fixture_tasks + object_task::size * n;
    const bool worker = kind == "worker";
    set(object, game_object::flags, worker ? 0x8u : 0u);
    set(object, game_object::update, worker ? callback : 0u);
    set(object, game_object::first_task, task);
    set(object, game_object::current_task, task);
    set(task, object_task::flags, 1);
    set(task, object_task::callback, worker ? kernel::address_of::task_end : callback);
    if (kind == "model") {
        const uint32_t model = fixture_models + models::model_record::size * n;
        set(model, models::model_record::frame_count, model_frames);
        set(model, models::model_record::animation_table, made_animation_tables + 0x40 * n);
        set(object, game_object::model, model);
    }
    made.push_back({kind, object, callback, data});
    return object;
}

// Only arms the loop; the frames run later, when mode code calls game_main_loop.
void ModeFixture::run_workers_in_main_loop(int most) {
    loop_runs_ = true;
    loop_most_ = most;
}

// Stops when mode_flags bit 0x1 is set or loop_most_ frames have run. before_frame gets the frame
// number, starting at 1. Workers with flag 0x10 are skipped.
void ModeFixture::main_loop() {
    if (!loop_runs_) {
        return;
    }
    int frames = 0;
    while ((memory.u16(kernel::mode_flags.address) & 0x1) == 0 && frames < loop_most_) {
        frames++;
        if (before_frame) before_frame(frames);
        // made.size() is read again on every pass, so a worker created by an update in this frame
        // is also run in this frame. Indexing also stays valid when push_back moves the vector.
        for (size_t k = 0; k < made.size(); k++) {
            const uint32_t object = made[k].object;
            if (made[k].kind != "worker" || (field(object, game_object::flags) & 0x10) != 0) continue;
            call(get_function(static_cast<int32_t>(field(object, game_object::update))), {object});
        }
    }
    // As the real loop leaves: the leave and slow-motion requests are cleared.
    memory.set_u16(kernel::mode_flags.address, memory.u16(kernel::mode_flags.address) & ~0x0201u);
    // Flags 0x0241 become 0x0040 here.
    frames_run.push_back(frames);
}

// Returns the first object with that callback, or nullptr. The pointer is into made, so it is
// invalid once made grows.
const Made* ModeFixture::made_with(uint32_t callback) const {
    for (const Made& m : made) {
        if (m.callback == callback) return &m;
    }
    return nullptr;
}

// An empty name makes log_of keep every call.
std::vector<std::string> ModeFixture::log() const { return log_of({}); }

std::vector<std::string> ModeFixture::log_of(const std::string& name) const {
    std::vector<std::string> out;
    const auto& calls = callee_fakes().calls();
    for (size_t i = 0; i < calls.size(); i++) {
        if (name.empty() || calls[i].name == name) out.push_back(render(calls[i], i));
    }
    return out;
}

std::vector<std::string> ModeFixture::fighters_and_camera() const {
    return {"spawn_player(0)", "spawn_player(1)", "camera_orbit_init(" + hex(camera) + ")"};
}

std::vector<std::string> ModeFixture::featuring(uint32_t side, uint32_t move) const {
    return joined({fighters_and_camera(), {"player_apply_move(" + hex(fighter[side].p) + "," + hex(move) + ",1)"}});
}

// Indexes begin at 3, so the first two loads answer 3 and 4. Loading a pair again gives it a new
// index of assets_.size() + 3, and the entry there receives data and model.
void ModeFixture::load(const std::string& name, uint16_t tag, uint32_t data, uint32_t model) {
    const int32_t index = static_cast<int32_t>(assets_.size()) + 3;
    assets_[{name, tag}] = index;
    const uint32_t entry = models::asset_table.address + models::asset_entry::size * static_cast<uint32_t>(index);
    set(entry, models::asset_entry::data, data);
    set(entry, models::asset_entry::data2, model);
}

void ModeFixture::write_string(uint32_t address, const std::string& text) { put_string(rdram(), address, text); }
std::string ModeFixture::string_at(uint32_t address) const { return guest_string(memory.base(), address); }

uint32_t ModeFixture::settings_of(uint32_t side) const {
    return modes::player_settings.address + modes::player_settings_record::size * side;
}
uint32_t ModeFixture::controller(uint32_t side) const {
    return kernel::controller_records.address + kernel::controller_record::size * side;
}
// The character is also copied into the fighter's player record, so both places agree.
void ModeFixture::settings(uint32_t side, int16_t character, uint8_t is_computer, uint8_t stage_owner) {
    set(settings_of(side), modes::player_settings_record::character, character);
    set(settings_of(side), modes::player_settings_record::is_computer, is_computer);
    set(settings_of(side), modes::player_settings_record::stage_owner, stage_owner);
    set(fighter[side].p, player_record::character, character);
}
// Sets only the pressed bits; the changed and enabled fields stay as they were.
void ModeFixture::press(uint32_t side, uint16_t buttons) {
    set(controller(side), kernel::controller_record::pressed, buttons);
}

// Registers host functions at their guest addresses, so get_function can call them through an
// address stored in game memory.
void ModeFixture::stand_at(std::initializer_list<std::pair<uint32_t, morvex_func_t*>> functions) {
    for (const auto& [address, function] : functions) {
        morvex::overlays::add_loaded_function(static_cast<int32_t>(address), function);
    }
}

} // namespace quellmar::test
