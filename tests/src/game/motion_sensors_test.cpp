#include <gtest/gtest.h>

#include "input_fixture.h"
#include "pellnor/input_reads.h"
#include "pellnor/settings_store.h"

namespace morvex::test {
namespace {

using MotionSensors = InputTest;

// Instances the filter has not seen added (their sensor events make their
// entries), a fresh one for each stream so no fusion state carries over.
int32_t fresh_instance() {
    static int32_t next = 4000;
    return next++;
}

constexpr auto push_sensor = &InputTest::push_sensor;

struct Deltas {
    float x = 0.0f;
    float y = 0.0f;
};

Deltas polled_gyro() {
    poll_inputs();
    Deltas deltas;
    get_gyro_deltas(&deltas.x, &deltas.y);
    return deltas;
}

// A pad lying flat: the accelerometer reads 1 g up (SDL's +y), in m/s².
void push_flat(int32_t instance, uint32_t time_ms) {
    push_sensor(instance, SDL_SENSOR_ACCEL, time_ms, 0.0f, 9.80665f, 0.0f);
}

TEST_F(MotionSensors, TheFirstGyroSampleOnlyStartsTheClock) {
    int32_t pad = fresh_instance();
    push_flat(pad, 1000);
    // One radian per second of pitch; measured from time 0 this sample would
    // claim a whole second of it.
    push_sensor(pad, SDL_SENSOR_GYRO, 1000, 1.0f, 0.0f, 0.0f);
    pump();
    Deltas first = polled_gyro();
    EXPECT_EQ(first.x, 0.0f);
    EXPECT_EQ(first.y, 0.0f);

    push_sensor(pad, SDL_SENSOR_GYRO, 1004, 1.0f, 0.0f, 0.0f);
    pump();
    Deltas second = polled_gyro();
    EXPECT_NEAR(second.x, 57.29578f, 1e-3f);
    EXPECT_NEAR(second.y, 0.0f, 1e-3f);
}

TEST_F(MotionSensors, RatesSumOverAPollInPlayerSpaceTimesTheSensitivity) {
    struct Case {
        const char* name;
        float gyro_x, gyro_y, gyro_z; // rad/s, pad axes
        int sensitivity;
        float x, y; // expected sums over two samples, deg/s
    };
    const float d = 57.29578f;
    const Case cases[] = {
        {"pitch", 0.5f, 0.0f, 0.0f, 100, 2 * 0.5f * d, 0.0f},
        // Turning about the vertical, counter-clockwise seen from above.
        {"yaw", 0.0f, 0.5f, 0.0f, 100, 0.0f, 2 * 0.5f * d},
        {"yaw the other way at half sensitivity", 0.0f, -0.5f, 0.0f, 50, 0.0f, -0.5f * d},
        // Rolling a flat pad (about z) turns nothing about the vertical; only
        // 1.41 times the vertical part of a turn counts, up to its size.
        {"roll", 0.0f, 0.0f, 0.5f, 100, 0.0f, 0.0f},
        {"sensitivity 0", 0.5f, 0.5f, 0.0f, 0, 0.0f, 0.0f},
        {"sensitivity beyond 100 reads as 100", 0.5f, 0.0f, 0.0f, 400, 2 * 0.5f * d, 0.0f},
    };
    uint32_t time = 5000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_gyro_sensitivity(c.sensitivity);
        int32_t pad = fresh_instance();
        push_flat(pad, time);
        push_sensor(pad, SDL_SENSOR_GYRO, time, c.gyro_x, c.gyro_y, c.gyro_z);
        pump();
        polled_gyro(); // the case starts from clean sums
        push_sensor(pad, SDL_SENSOR_GYRO, time + 4, c.gyro_x, c.gyro_y, c.gyro_z);
        push_sensor(pad, SDL_SENSOR_GYRO, time + 8, c.gyro_x, c.gyro_y, c.gyro_z);
        pump();
        Deltas deltas = polled_gyro();
        EXPECT_NEAR(deltas.x, c.x, 0.05f);
        EXPECT_NEAR(deltas.y, c.y, 0.05f);
        // The sums belong to one poll period.
        Deltas next = polled_gyro();
        EXPECT_EQ(next.x, 0.0f);
        EXPECT_EQ(next.y, 0.0f);
        time += 1000;
    }
}

TEST_F(MotionSensors, APadHeldUprightYawsAboutItsOwnZ) {
    // Held up like a screen: gravity along -z in pad axes (accelerometer +z).
    int32_t pad = fresh_instance();
    push_sensor(pad, SDL_SENSOR_ACCEL, 100, 0.0f, 0.0f, 9.80665f);
    push_sensor(pad, SDL_SENSOR_GYRO, 100, 0.0f, 0.0f, 0.5f);
    push_sensor(pad, SDL_SENSOR_GYRO, 104, 0.0f, 0.0f, 0.5f);
    pump();
    Deltas deltas = polled_gyro();
    EXPECT_NEAR(deltas.y, 0.5f * 57.29578f, 0.05f);
}

} // namespace
} // namespace morvex::test
