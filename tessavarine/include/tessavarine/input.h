#pragma once
// Controllers and rumble without an emulated serial bus: state, presence and
// rumble come from the shell's input callbacks; completions go to the game as
// SI messages.

#include <cstdint>

namespace tessavarine::input {

enum class Device : uint32_t {
    None = 0,
    N64Controller = 1,
};

enum class Pak : uint32_t {
    None = 0,
    RumblePak = 1,
};

// Other values mean a device or pak of another kind.
struct connected_device_info_t {
    Device connected_device = Device::None;
    Pak connected_pak = Pak::None;
};

struct callbacks_t {
    using poll_input_t = void();
    // Fills the N64 button bits and the stick (each axis -1.0 to 1.0); false
    // when the controller has no input.
    using get_input_t = bool(int controller, uint16_t* buttons, float* x, float* y);
    using set_rumble_t = void(int controller, bool on);
    using get_connected_device_info_t = connected_device_info_t(int controller);
    poll_input_t* poll_input = nullptr;
    get_input_t* get_input = nullptr;
    set_rumble_t* set_rumble = nullptr;
    get_connected_device_info_t* get_connected_device_info = nullptr;
};

void set_callbacks(const callbacks_t& callbacks);

} // namespace tessavarine::input

// The SDK's host-side pad record, filled by osContGetReadData.
struct OSContPad {
    uint16_t button = 0;
    int8_t stick_x = 0;
    int8_t stick_y = 0;
    uint8_t errnum = 0;
};

// Error value of a controller that did not answer (CONT_NO_RESPONSE_ERROR).
inline constexpr uint8_t cont_no_response_error = 8;

// SDK controller and rumble calls (game threads). Status arrays and pak
// records are N64 addresses.
int32_t osContInit(uint8_t* rdram, uint32_t mq, uint8_t* bitpattern, uint32_t status_array);
int32_t osContReset(uint8_t* rdram, uint32_t mq, uint32_t status_array);
int32_t osContStartQuery(uint8_t* rdram, uint32_t mq);
void osContGetQuery(uint8_t* rdram, uint32_t status_array);
int32_t osContStartReadData(uint8_t* rdram, uint32_t mq);
// Fills the host pads of controllers below the channel count.
void osContGetReadData(OSContPad* pads);
int32_t osContSetCh(uint8_t* rdram, uint8_t channels);
int32_t osMotorInit(uint8_t* rdram, uint32_t mq, uint32_t pfs, int32_t channel);
int32_t osMotorStart(uint8_t* rdram, uint32_t pfs);
int32_t osMotorStop(uint8_t* rdram, uint32_t pfs);
int32_t __osMotorAccess(uint8_t* rdram, uint32_t pfs, int32_t flag);

namespace tessavarine {

// Kept for the Gfx Thread's per-task call; input latency is not measured.
void measure_input_latency();

} // namespace tessavarine
