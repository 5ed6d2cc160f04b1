// Synthetic sensor streams at 250 samples per second; every assertion is on
// values after a given amount of stream time.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "gyro_fusion/motion_fusion.h"

namespace gyro_fusion {
namespace {

constexpr float step = 0.004f;
constexpr float pi = std::numbers::pi_v<float>;

float degrees_between(Vec3 a, Vec3 b) {
    float c = dot(normalized(a), normalized(b));
    return std::acos(std::fmax(-1.0f, std::fmin(1.0f, c))) * 180.0f / pi;
}

// Small deterministic sensor noise, different on each axis.
Vec3 noise(int sample, float amplitude) {
    return Vec3{std::sin(sample * 1.3f), std::sin(sample * 2.9f + 1.0f), std::sin(sample * 4.7f + 2.0f)} * amplitude;
}

// Feeds `seconds` of samples; `sample_at` gives gyro (deg/s) and accel (g) at
// a stream time.
struct Stream {
    MotionFusion fusion;
    int sample = 0;

    void run(float seconds, const std::function<void(float time, Vec3& gyro, Vec3& accel)>& sample_at) {
        int count = static_cast<int>(std::lround(seconds / step));
        for (int i = 0; i < count; i++, sample++) {
            Vec3 gyro;
            Vec3 accel;
            sample_at(i * step, gyro, accel);
            fusion.process(gyro, accel, step);
        }
    }
};

TEST(MotionFusion, ARestingPadLearnsItsBiasSoTheGyroReadsZero) {
    const Vec3 biases[] = {{0.0f, 0.0f, 0.0f}, {1.5f, -0.8f, 0.3f}, {-4.0f, 2.0f, 6.0f}};
    for (Vec3 bias : biases) {
        Stream stream;
        auto resting = [&](float, Vec3& gyro, Vec3& accel) {
            gyro = bias + noise(stream.sample, 0.2f);
            accel = Vec3{0.0f, 1.0f, 0.0f} + noise(stream.sample, 0.004f);
        };
        // Not yet resting long enough: nothing is learned.
        stream.run(0.25f, resting);
        EXPECT_FALSE(stream.fusion.is_still());
        EXPECT_EQ(length(stream.fusion.gyro_bias()), 0.0f);

        stream.run(6.0f, resting);
        EXPECT_TRUE(stream.fusion.is_still());
        EXPECT_LT(length(stream.fusion.gyro_bias() - bias), 0.05f) << bias.x << " " << bias.y << " " << bias.z;
        Vec3 sum;
        stream.run(1.0f, [&](float time, Vec3& gyro, Vec3& accel) {
            resting(time, gyro, accel);
            sum = sum + stream.fusion.calibrated_gyro();
        });
        EXPECT_LT(length(sum * (1.0f / 250.0f)), 0.05f);
        EXPECT_LT(degrees_between(stream.fusion.gravity(), {0.0f, -1.0f, 0.0f}), 1.0f);
    }
}

TEST(MotionFusion, ASteadyTurnIsNotMistakenForBias) {
    struct Case {
        const char* name;
        Vec3 rate;
        bool accel_turns; // whether the turn tips the pad (accel follows it) or spins it about the vertical
    };
    const Case cases[] = {
        {"pitch at 30 deg/s", {30.0f, 0.0f, 0.0f}, true},
        {"yaw about gravity at 45 deg/s", {0.0f, 45.0f, 0.0f}, false},
    };
    for (const Case& c : cases) {
        Stream stream;
        stream.run(3.0f, [&](float time, Vec3& gyro, Vec3& accel) {
            gyro = c.rate;
            float angle = c.rate.x * time * pi / 180.0f;
            // Pitching about x tips the up direction from +y towards -z.
            accel = c.accel_turns ? Vec3{0.0f, std::cos(angle), -std::sin(angle)} : Vec3{0.0f, 1.0f, 0.0f};
        });
        EXPECT_LT(length(stream.fusion.gyro_bias()), 0.01f) << c.name;
        EXPECT_LT(length(stream.fusion.calibrated_gyro() - c.rate), 0.01f) << c.name;
    }
}

// Tips the pad onto its side, 90 degrees about z over half a second; the
// accelerometer agrees with the gyro all the way.
TEST(MotionFusion, GravityTurnsWithATilt) {
    Stream stream;
    auto up_after = [](float angle) { return Vec3{std::sin(angle), std::cos(angle), 0.0f}; };
    stream.run(1.0f, [&](float, Vec3& gyro, Vec3& accel) {
        gyro = {};
        accel = up_after(0.0f);
    });
    EXPECT_LT(degrees_between(stream.fusion.gravity(), {0.0f, -1.0f, 0.0f}), 0.5f);

    auto tilting = [&](float time, Vec3& gyro, Vec3& accel) {
        gyro = {0.0f, 0.0f, 180.0f};
        accel = up_after(pi * time);
    };
    stream.run(0.25f, tilting);
    // Half way the gyro has carried gravity along, with no lag behind the accelerometer.
    EXPECT_LT(degrees_between(stream.fusion.gravity(), up_after(pi / 4.0f) * -1.0f), 2.0f);
    stream.run(0.25f, [&](float time, Vec3& gyro, Vec3& accel) { tilting(time + 0.25f, gyro, accel); });
    stream.run(0.1f, [&](float, Vec3& gyro, Vec3& accel) {
        gyro = {};
        accel = up_after(pi / 2.0f);
    });
    EXPECT_LT(degrees_between(stream.fusion.gravity(), {-1.0f, 0.0f, 0.0f}), 2.0f);
}

// The accelerometer alone changes direction (the gyro saw nothing): gravity
// follows with the time constant, so one jolt moves it little.
TEST(MotionFusion, GravityMovesToANewAccelerometerDirectionWithItsTimeConstant) {
    Stream stream;
    const float time_constant = FusionSettings{}.gravity_time_constant;
    stream.run(1.0f, [](float, Vec3& gyro, Vec3& accel) {
        gyro = {};
        accel = {0.0f, 1.0f, 0.0f};
    });
    auto on_side = [](float, Vec3& gyro, Vec3& accel) {
        gyro = {};
        accel = {1.0f, 0.0f, 0.0f};
    };
    stream.run(0.2f * time_constant, on_side);
    EXPECT_GT(degrees_between(stream.fusion.gravity(), {-1.0f, 0.0f, 0.0f}), 60.0f);
    stream.run(4.8f * time_constant, on_side);
    EXPECT_LT(degrees_between(stream.fusion.gravity(), {-1.0f, 0.0f, 0.0f}), 1.0f);
}

TEST(MotionFusion, ShakesAndGapsDoNotMoveGravity) {
    Stream stream;
    stream.run(1.0f, [](float, Vec3& gyro, Vec3& accel) {
        gyro = {};
        accel = {0.0f, 1.0f, 0.0f};
    });
    // 2 g sideways is the pad being shaken, not gravity.
    stream.run(1.0f, [](float, Vec3& gyro, Vec3& accel) {
        gyro = {};
        accel = {2.0f, 0.0f, 0.0f};
    });
    EXPECT_LT(degrees_between(stream.fusion.gravity(), {0.0f, -1.0f, 0.0f}), 0.5f);
    // Ten seconds without samples is a gap: one reading of 90 deg/s turns
    // gravity by at most the longest step's worth, not 900 degrees.
    stream.fusion.process({0.0f, 0.0f, 90.0f}, {3.0f, 0.0f, 0.0f}, 10.0f);
    EXPECT_NEAR(degrees_between(stream.fusion.gravity(), {0.0f, -1.0f, 0.0f}), 90.0f * FusionSettings{}.max_step,
                0.01f);
}

TEST(MotionFusion, TheFirstUsableAccelerometerSampleSetsGravity) {
    MotionFusion fusion;
    EXPECT_LT(degrees_between(fusion.gravity(), {0.0f, -1.0f, 0.0f}), 0.01f);
    // No accelerometer sample yet (zero): gravity keeps its start.
    fusion.process({}, {}, step);
    EXPECT_LT(degrees_between(fusion.gravity(), {0.0f, -1.0f, 0.0f}), 0.01f);
    fusion.process({}, {0.0f, 0.0f, 1.0f}, step);
    EXPECT_LT(degrees_between(fusion.gravity(), {0.0f, 0.0f, -1.0f}), 0.01f);
}

} // namespace
} // namespace gyro_fusion
