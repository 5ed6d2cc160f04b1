// Controllers and rumble through the shell's input callbacks.

#include "tessavarine/input.h"

#include <atomic>

#include "guest_words.h"
#include "tessavarine/events.h"

namespace tessavarine::input {
namespace {

// Copied once at start-up before game threads exist.
callbacks_t input_callbacks{};

// Controllers the query and read calls handle; set by game threads only.
std::atomic<uint32_t> channel_count{0};

// Controller status record: type (16-bit) at 0, status at 2, error at 3.
constexpr uint32_t status_record_size = 4;
// Type code written for an N64 controller. Any other connected device gets 0.
constexpr uint16_t standard_controller = 0x0005;

// OSPfs fields the rumble calls use.
constexpr uint32_t pfs_status = 0x00;
constexpr uint32_t pfs_queue = 0x04;
constexpr uint32_t pfs_channel = 0x08;
constexpr uint32_t pfs_active_bank = 0x65;
// Bit in the status word that osMotorInit sets for a rumble pak and that motor_access requires.
constexpr uint32_t pfs_status_motor = 0x8;

// Fills one status record from the shell; true when the controller answered.
bool fill_status(uint8_t* rdram, uint32_t record, int controller) {
    // Asks the shell about one controller. It is called only after fill_statuses has checked that
    // the callback is set.
    const connected_device_info_t info = input_callbacks.get_connected_device_info(controller);
    // On no device, only the error byte is written, and the type and status bytes keep their old
    // contents.
    if (info.connected_device == Device::None) {
        write_u8(rdram, record + 3, cont_no_response_error);
        return false;
    }
    write_u16(rdram, record, info.connected_device == Device::N64Controller ? standard_controller : 0);
    write_u8(rdram, record + 2, info.connected_pak != Pak::None ? 1 : 0);
    write_u8(rdram, record + 3, 0);
    return true;
}

// Example: count 4 with controllers 0 and 2 answering gives a bitpattern with bits 0 and 2 set,
// which is 5. osContGetQuery passes a null bitpattern, so only the records are filled. With no
// device-info callback, every record gets the no-response error.
void fill_statuses(uint8_t* rdram, uint32_t status_array, uint32_t count, uint8_t* bitpattern) {
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t record = status_array + i * status_record_size;
        if (input_callbacks.get_connected_device_info == nullptr) {
            write_u8(rdram, record + 3, cont_no_response_error);
        } else if (fill_status(rdram, record, static_cast<int>(i)) && bitpattern != nullptr) {
            *bitpattern |= static_cast<uint8_t>(1u << i);
        }
    }
}

int32_t motor_access(uint8_t* rdram, uint32_t pfs, bool on) {
    // The motor bit is set only by an osMotorInit that found a rumble pak, so start and stop fail
    // until then.
    if ((read_u32(rdram, pfs + pfs_status) & pfs_status_motor) == 0) {
        return 5; // not set up for a rumble pak
    }
    if (input_callbacks.set_rumble != nullptr) {
        // The channel is read back from the pfs field that osMotorInit wrote. A missing set_rumble
        // callback still returns 0.
        input_callbacks.set_rumble(read_s32(rdram, pfs + pfs_channel), on);
    }
    return 0;
}

} // namespace

// Plain copy with no lock; it must happen before game threads call the controller functions.
void set_callbacks(const callbacks_t& callbacks) { input_callbacks = callbacks; }

} // namespace tessavarine::input

namespace tessavarine {

// Empty here. serve_task and morvex_measure_latency both call it.
void measure_input_latency() {}

} // namespace tessavarine

using namespace tessavarine;
using namespace tessavarine::input;

// Fixes the channel count at 4 and clears the pattern first, because fill_statuses only ORs bits
// in.
int32_t osContInit(uint8_t* rdram, uint32_t, uint8_t* bitpattern, uint32_t status_array) {
    channel_count.store(4, std::memory_order_relaxed);
    *bitpattern = 0;
    fill_statuses(rdram, status_array, 4, bitpattern);
    return 0;
}

int32_t osContReset(uint8_t*, uint32_t, uint32_t) { return 0; }

// Reads nothing itself. It posts the SI event so a game waiting on its SI queue continues, and
// osContGetQuery then fills the records.
int32_t osContStartQuery(uint8_t*, uint32_t) {
    send_si_message();
    return 0;
}

void osContGetQuery(uint8_t* rdram, uint32_t status_array) {
    fill_statuses(rdram, status_array, channel_count.load(std::memory_order_relaxed), nullptr);
}

// Input is polled before the SI event is posted. By the time the game wakes and calls
// osContGetReadData, fresh values are there to read.
int32_t osContStartReadData(uint8_t*, uint32_t) {
    if (input_callbacks.poll_input != nullptr) {
        input_callbacks.poll_input();
    }
    send_si_message();
    return 0;
}

// Only the first channel_count pads are touched. Stick values are scaled by 127 and truncated, so
// x = 0.5 gives 63 and y = -1.0 gives -127.
void osContGetReadData(OSContPad* pads) {
    const uint32_t count = channel_count.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < count; i++) {
        uint16_t buttons = 0;
        float x = 0.0f;
        float y = 0.0f;
        if (input_callbacks.get_input != nullptr && input_callbacks.get_input(static_cast<int>(i), &buttons, &x, &y)) {
            pads[i].button = buttons;
            pads[i].stick_x = static_cast<int8_t>(static_cast<int32_t>(x * 127.0f));
            pads[i].stick_y = static_cast<int8_t>(static_cast<int32_t>(y * 127.0f));
            pads[i].errnum = 0;
        } else {
            // A non-zero errnum tells the caller to skip this pad.
            pads[i].errnum = cont_no_response_error;
        }
    }
}

// Clamped to 4: a request for 6 channels gives 4, and 2 stays 2.
int32_t osContSetCh(uint8_t*, uint8_t channels) {
    channel_count.store(channels < 4 ? channels : 4, std::memory_order_relaxed);
    return 0;
}

// The queue, bank, channel and a cleared status are written before any check. A failed init
// therefore leaves the motor bit clear, and later motor_access calls return 5.
int32_t osMotorInit(uint8_t* rdram, uint32_t mq, uint32_t pfs, int32_t channel) {
    write_u32(rdram, pfs + pfs_queue, mq);
    write_u8(rdram, pfs + pfs_active_bank, 0xFF);
    write_u32(rdram, pfs + pfs_channel, static_cast<uint32_t>(channel));
    write_u32(rdram, pfs + pfs_status, 0);
    if (input_callbacks.get_connected_device_info == nullptr) {
        return 4;
    }
    const connected_device_info_t info = input_callbacks.get_connected_device_info(channel);
    if (info.connected_device != Device::N64Controller) {
        return 4; // no N64 controller on that channel
    }
    if (info.connected_pak == Pak::None) {
        return 1; // no pak
    }
    if (info.connected_pak != Pak::RumblePak) {
        return 11; // a pak of another kind
    }
    // Only here is the motor bit set, and only for a rumble pak on an N64 controller.
    write_u32(rdram, pfs + pfs_status, pfs_status_motor);
    return 0;
}

int32_t osMotorStart(uint8_t* rdram, uint32_t pfs) { return motor_access(rdram, pfs, true); }

int32_t osMotorStop(uint8_t* rdram, uint32_t pfs) { return motor_access(rdram, pfs, false); }

// Any non-zero flag turns the motor on.
int32_t __osMotorAccess(uint8_t* rdram, uint32_t pfs, int32_t flag) { return motor_access(rdram, pfs, flag != 0); }
