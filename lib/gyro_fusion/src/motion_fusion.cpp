#include "gyro_fusion/motion_fusion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace gyro_fusion {
namespace {

// Weight of a new sample in an exponential average with the given time
// constant: the same smoothing whatever the sample rate.
float blend_weight(float seconds, float time_constant) {
    return time_constant > 0.0f ? 1.0f - std::exp(-seconds / time_constant) : 1.0f;
}

constexpr float radians_per_degree = std::numbers::pi_v<float> / 180.0f;

} // namespace

MotionFusion::MotionFusion(const FusionSettings& settings) : settings_(settings) {}

void MotionFusion::process(Vec3 gyro_dps, Vec3 accel_g, float seconds) {
    seconds = std::clamp(seconds, 0.0f, settings_.max_step);
    if (!has_samples_) {
        gyro_mean_ = gyro_dps;
        accel_mean_ = accel_g;
        has_samples_ = true;
    }
    latest_gyro_ = gyro_dps;
    update_stillness(gyro_dps, accel_g, seconds);
    if (is_still()) {
        bias_ = bias_ + (gyro_dps - bias_) * blend_weight(seconds, settings_.bias_time_constant);
    }
    calibrated_ = gyro_dps - bias_;
    update_gravity(accel_g, seconds);
}

bool MotionFusion::is_still() const {
    return still_seconds_ >= settings_.still_time && length(latest_gyro_) <= settings_.max_bias;
}

void MotionFusion::update_stillness(Vec3 gyro_dps, Vec3 accel_g, float seconds) {
    bool steady = length(gyro_dps - gyro_mean_) <= settings_.still_gyro_tolerance &&
                  length(accel_g - accel_mean_) <= settings_.still_accel_tolerance;
    still_seconds_ = steady ? still_seconds_ + seconds : 0.0f;
    float weight = blend_weight(seconds, settings_.mean_time_constant);
    gyro_mean_ = gyro_mean_ + (gyro_dps - gyro_mean_) * weight;
    accel_mean_ = accel_mean_ + (accel_g - accel_mean_) * weight;
}

void MotionFusion::update_gravity(Vec3 accel_g, float seconds) {
    // A direction fixed in the world turns against the sensor's own rotation.
    Vec3 rate = calibrated_ * radians_per_degree;
    float speed = length(rate);
    if (speed > 0.0f) {
        gravity_ = normalized(rotated(gravity_, rate * (1.0f / speed), -speed * seconds));
    }
    if (std::fabs(length(accel_g) - 1.0f) > settings_.gravity_trust_tolerance) {
        return;
    }
    Vec3 measured = normalized(accel_g) * -1.0f;
    if (!gravity_seen_) {
        gravity_ = measured;
        gravity_seen_ = true;
        return;
    }
    Vec3 pulled = gravity_ + (measured - gravity_) * blend_weight(seconds, settings_.gravity_time_constant);
    // Exactly opposite directions blend to zero; keep the old one then.
    if (length(pulled) > 0.0f) {
        gravity_ = normalized(pulled);
    }
}

} // namespace gyro_fusion
