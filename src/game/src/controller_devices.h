#pragma once
// Controllers coming and going, and their motion sensors (main thread, from
// the event filter).

#include <SDL2/SDL_events.h>

#include <cstdint>

namespace morvex {

// Opens the controller at the device index and enables its gyro and
// accelerometer when it has both; one that cannot be opened is only announced.
void add_controller(int device_index);
// Forgets the instance and closes its handle; an unknown id changes nothing.
void remove_controller(int32_t instance_id);
// Stores accelerometer samples; feeds gyro samples with the latest
// accelerometer sample to the controller's fusion and adds the player-space
// rates to the pending gyro sums.
void process_sensor_update(const SDL_ControllerSensorEvent& event);

} // namespace morvex
