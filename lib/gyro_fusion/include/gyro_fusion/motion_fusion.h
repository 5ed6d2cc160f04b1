#pragma once
// Fusion of one controller's gyro and accelerometer samples.
//
// A gyro reads a small constant offset (bias) besides the true rotation; it is
// learned while the pad rests, recognised by samples that stay close to their
// recent mean on both sensors, and subtracted from every sample. The direction
// of gravity follows the gyro's rotation from sample to sample and is pulled
// slowly towards what the accelerometer reads, which corrects the gyro's drift
// without passing on the accelerometer's shake.

#include "gyro_fusion/vector3.h"

namespace gyro_fusion {

struct FusionSettings {
    // The pad counts as resting while each gyro sample stays within this many
    // degrees per second of the recent gyro mean...
    float still_gyro_tolerance = 1.0f;
    // ...each accelerometer sample within this many g of the recent mean...
    float still_accel_tolerance = 0.03f;
    // ...for at least this many seconds.
    float still_time = 0.5f;
    // Time constant (seconds) of the recent means the stillness test compares with.
    float mean_time_constant = 0.25f;
    // Time constant (seconds) with which the bias follows the resting gyro.
    float bias_time_constant = 1.0f;
    // A steady reading larger than this (degrees per second) is a steady turn,
    // such as a turn about the vertical that leaves the accelerometer alone,
    // not a bias: gyros are off by a few degrees per second at most.
    float max_bias = 10.0f;
    // Time constant (seconds) with which gravity is pulled towards the accelerometer.
    float gravity_time_constant = 0.5f;
    // An accelerometer reading further than this many g from 1 g measures the
    // pad's own motion more than gravity and does not pull.
    float gravity_trust_tolerance = 0.25f;
    // A longer step (seconds) between samples is a gap in the stream, not a
    // measured interval: it is shortened to this.
    float max_step = 0.1f;
};

class MotionFusion {
public:
    explicit MotionFusion(const FusionSettings& settings = {});

    // One sample pair: gyro rates in degrees per second, acceleration in g
    // (a resting pad reads 1 g pointing up, away from the ground), and the
    // seconds since the previous sample.
    void process(Vec3 gyro_dps, Vec3 accel_g, float seconds);

    // The latest gyro sample less the learned bias, degrees per second.
    Vec3 calibrated_gyro() const { return calibrated_; }
    // The learned bias, degrees per second.
    Vec3 gyro_bias() const { return bias_; }
    // Unit vector in sensor axes pointing the way gravity pulls (towards the
    // ground); (0, -1, 0) until the first usable accelerometer sample.
    Vec3 gravity() const { return gravity_; }
    // Whether the latest samples count as the pad resting long enough to learn the bias.
    bool is_still() const;

private:
    void update_stillness(Vec3 gyro_dps, Vec3 accel_g, float seconds);
    void update_gravity(Vec3 accel_g, float seconds);

    FusionSettings settings_;
    bool has_samples_ = false;
    bool gravity_seen_ = false;
    Vec3 latest_gyro_;
    Vec3 gyro_mean_;
    Vec3 accel_mean_;
    float still_seconds_ = 0.0f;
    Vec3 bias_;
    Vec3 calibrated_;
    Vec3 gravity_{0.0f, -1.0f, 0.0f};
};

} // namespace gyro_fusion
