/*
 * Sets up the SDL state shared by the input tests and lets each test drive it. It attaches virtual
 * controllers, sets keys directly in SDL's key array, and records each call the input code makes
 * to the UI. SetUp starts SDL and installs hooks that write into one shared record. It then puts
 * the bindings, the scan state, the settings, the polled sums and the rumble back to known values.
 * TearDown detaches any pads that are still attached, clears the held keys, removes the hooks and
 * unbinds every input before it shuts SDL down. A test's changes to a pad or to SDL's queue reach
 * the input code only after pump().
 */
#include "input_fixture.h"

#include <algorithm>

#include "pellnor/input_bindings.h"
#include "pellnor/input_capture.h"
#include "pellnor/input_events.h"
#include "pellnor/input_reads.h"
#include "pellnor/rumble.h"
#include "pellnor/settings_store.h"
#include "pellnor/ui_input_hooks.h"
#include "tessavarine/runtime_state.h"

namespace morvex::test {
namespace {

// Kept at namespace scope so the capture-free hook lambdas and the static ui() accessor reach the
// same object; SetUp replaces it with a fresh record for each case.
UiRecord record;

// SDL calls this with the userdata from attach_pad, a VirtualPad pointer; it keeps only the
// high-frequency value, counts the calls and returns 0 to report success.
int rumble(void* user, uint16_t, uint16_t high) {
    auto* pad = static_cast<VirtualPad*>(user);
    pad->rumble_high = high;
    pad->rumble_calls++;
    return 0;
}

// Detaching takes a device index, which can shift as other joysticks come and go, so the index is
// looked up again from the stable instance id; gives -1 when the id is not attached.
int device_index_of(int32_t instance_id) {
    for (int i = 0; i < SDL_NumJoysticks(); i++) {
        if (SDL_JoystickGetDeviceInstanceID(i) == instance_id) {
            return i;
        }
    }
    return -1;
}

// Each hook either appends to the record or answers from it, so a test sets capturing or
// scanned_row to steer the code under test; cancelling a scan also stops it and sets scanned_row
// back to -1, so the next index query reports no row.
pellnor::UiInputHooks recording_hooks() {
    pellnor::UiInputHooks hooks;
    hooks.queue_event = [](const SDL_Event& event) { record.events.push_back(event); };
    hooks.is_context_capturing_input = [] { return record.capturing; };
    hooks.activate_mouse = [] { record.mouse_activations++; };
    hooks.toggle_fullscreen = [] { record.fullscreen_toggles++; };
    hooks.open_quit_game_prompt = [] { record.quit_prompts++; };
    hooks.drop_files = [](const std::list<std::filesystem::path>& paths) { record.drops.push_back(paths); };
    hooks.process_game_started = [] { record.game_started_calls++; };
    hooks.get_scanned_input_index = [] { return record.scanned_row; };
    hooks.cancel_scanning_input = [] {
        record.cancels++;
        stop_scanning_input();
        record.scanned_row = -1;
    };
    return hooks;
}

} // namespace

int UiRecord::count(uint32_t type) const {
    return static_cast<int>(
        std::count_if(events.begin(), events.end(), [type](const SDL_Event& e) { return e.type == type; }));
}

// The new value reaches the input code only after the next pump(), which lets SDL read the virtual
// device.
void VirtualPad::set_axis(SDL_GameControllerAxis axis, int16_t value) const {
    SDL_JoystickSetVirtualAxis(joystick, axis, value);
}

void VirtualPad::set_button(SDL_GameControllerButton button, bool down) const {
    SDL_JoystickSetVirtualButton(joystick, button, down ? SDL_PRESSED : SDL_RELEASED);
}

// SDL must be running before any SDL-backed state is reset, and the record is cleared before the
// hooks that write to it are installed.
void InputTest::SetUp() {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    record = UiRecord{};
    pellnor::set_ui_input_hooks(recording_hooks());
    pellnor::reset_input_bindings();
    // Stopping a scan and then reading its result keeps a binding capture from an earlier case
    // from carrying over.
    stop_scanning_input();
    get_scanned_input();
    set_right_analog_suppressed(false);
    // A deadzone of 0 passes stick values through unchanged (0.3 reads as 0.3), which most
    // expected values assume.
    set_joystick_deadzone(0);
    set_rumble_strength(50);
    set_gyro_sensitivity(100);
    set_mouse_sensitivity(100);
    SDL_SetModState(KMOD_NONE);
    tessavarine::game_status().store(tessavarine::GameStatus::None);
    // Whatever an earlier case left in the polled sums is dropped, and its
    // rumble has run down (no controller is open to feel it).
    poll_inputs();
    poll_inputs();
    set_rumble(0, false);
    for (int vi = 0; vi < 60; vi++) update_rumble();
}

// SDL_Quit runs last because detaching pads and clearing the key array both need SDL still
// initialised.
void InputTest::TearDown() {
    for (auto& pad : pads_) {
        if (pad->joystick != nullptr) {
            detach_pad(*pad);
        }
    }
    const uint8_t* keys = SDL_GetKeyboardState(nullptr);
    // SDL hands out the array as const; it is zeroed by hand because hold_key writes to it
    // directly, and no real key-up event will ever clear those keys.
    std::fill_n(const_cast<uint8_t*>(keys), SDL_NUM_SCANCODES, 0);
    pellnor::set_ui_input_hooks({});
    // Bindings unbound again, as at start-up, for whatever runs next in this process.
    for (size_t i = 0; i < get_num_inputs(); i++) {
        assign_mapping_complete(InputDevice::Controller, static_cast<GameInput>(i), {});
        assign_mapping_complete(InputDevice::Keyboard, static_cast<GameInput>(i), {});
    }
    SDL_Quit();
}

// Describes a controller with every standard axis and button. Six axes give an axis mask of (1 <<
// 6) - 1 = 0x3F, marking axes 0 through 5 as present.
VirtualPad& InputTest::attach_pad() {
    auto pad = std::make_unique<VirtualPad>();
    SDL_VirtualJoystickDesc description{};
    description.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    description.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    description.naxes = SDL_CONTROLLER_AXIS_MAX;
    description.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    description.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    description.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    description.name = "Virtual Pad";
    // The pad lives in its own heap block owned by a unique_ptr, so this address stays valid for
    // the rumble callback even when pads_ grows.
    description.userdata = pad.get();
    description.Rumble = rumble;
    int index = SDL_JoystickAttachVirtualEx(&description);
    EXPECT_GE(index, 0) << SDL_GetError();
    pad->instance_id = SDL_JoystickGetDeviceInstanceID(index);
    // Pumping delivers the device-added event, so the input code has opened the controller before
    // the joystick is looked up.
    pump();
    // The filter opened it on the added event; the test drives the same joystick.
    pad->joystick = SDL_JoystickFromInstanceID(pad->instance_id);
    EXPECT_NE(pad->joystick, nullptr) << "the filter did not open the controller";
    pads_.push_back(std::move(pad));
    // pads_ keeps every pad until the fixture is destroyed (detach_pad only clears joystick), so
    // the returned reference holds for the whole test.
    return *pads_.back();
}

void InputTest::detach_pad(VirtualPad& pad) {
    // The index is resolved just before detaching; joystick is set to null so TearDown skips this
    // pad.
    SDL_JoystickDetachVirtual(device_index_of(pad.instance_id));
    pad.joystick = nullptr;
    pump();
}

// The SDL pump gathers device changes and the virtual joystick state; handle_events then processes
// what is queued.
void InputTest::pump() {
    SDL_PumpEvents();
    handle_events();
}

// Takes the event by value so callers can pass a temporary; SDL queues it for the next pump.
void InputTest::push(SDL_Event event) { SDL_PushEvent(&event); }

// The timestamp is in the sensor's own clock, so tests can set the spacing between samples
// exactly.
void InputTest::push_sensor(int32_t instance, SDL_SensorType sensor, uint32_t time_ms, float x, float y, float z) {
    SDL_Event event{};
    event.type = SDL_CONTROLLERSENSORUPDATE;
    event.csensor.which = instance;
    event.csensor.sensor = sensor;
    event.csensor.timestamp = time_ms;
    event.csensor.data[0] = x;
    event.csensor.data[1] = y;
    event.csensor.data[2] = z;
    push(event);
}

void InputTest::push_key(SDL_Scancode scancode, uint16_t modifiers, bool repeat) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.scancode = scancode;
    event.key.keysym.mod = modifiers;
    push(event);
}

// which stays 0 from the zero initialisation; only the button and its pressed state are set.
void InputTest::push_button(SDL_GameControllerButton button) {
    SDL_Event event{};
    event.type = SDL_CONTROLLERBUTTONDOWN;
    event.cbutton.button = static_cast<uint8_t>(button);
    event.cbutton.state = SDL_PRESSED;
    push(event);
}

void InputTest::hold_key(SDL_Scancode scancode, bool held) {
    // SDL's own array, which only a real keyboard event would change.
    const_cast<uint8_t*>(SDL_GetKeyboardState(nullptr))[scancode] = held ? 1 : 0;
}

// The same record the hooks write to, so a test can read what was recorded and change what the
// hooks answer.
UiRecord& InputTest::ui() { return record; }

} // namespace morvex::test
