#include "pellnor/input_capture.h"

#include <atomic>
#include <cstdint>

#include "pellnor/ui_input_hooks.h"

namespace morvex {
namespace {

constexpr int32_t not_scanning = 2;

// Capture state shared by the main thread's filter, the controls menu and the
// UI's draw hook (present thread); every access sequentially consistent.
struct CaptureState {
    std::atomic<int32_t> scanning_device{not_scanning};
    // One InputField, input_type in the low half; 0 means nothing captured.
    std::atomic<uint64_t> scanned_input{0};
    std::atomic<bool> cursor_enabled{true};
};

CaptureState& capture_state() {
    static CaptureState state;
    return state;
}

} // namespace

void start_scanning_input(InputDevice device) {
    capture_state().scanned_input.store(0);
    capture_state().scanning_device.store(device == InputDevice::Controller ? 0 : 1);
}

void stop_scanning_input() { capture_state().scanning_device.store(not_scanning); }

void set_scanned_input(InputField field) {
    capture_state().scanning_device.store(not_scanning);
    capture_state().scanned_input.store(field.to_word());
}

InputField get_scanned_input() { return InputField::from_word(capture_state().scanned_input.exchange(0)); }

bool is_scanning_input() { return capture_state().scanning_device.load() != not_scanning; }

bool is_scanning_device(InputDevice device) {
    return capture_state().scanning_device.load() == (device == InputDevice::Controller ? 0 : 1);
}

bool all_input_disabled() { return is_scanning_input(); }

bool game_input_disabled() {
    auto* capturing = pellnor::ui_input_hooks().is_context_capturing_input;
    return capturing != nullptr && capturing();
}

} // namespace morvex

namespace morvexui {

void set_cursor_visible(bool visible) { morvex::capture_state().cursor_enabled.store(visible); }

bool is_cursor_visible() { return morvex::capture_state().cursor_enabled.load(); }

} // namespace morvexui
