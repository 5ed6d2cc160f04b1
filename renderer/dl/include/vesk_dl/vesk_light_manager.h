#pragma once
// Summary of the N64 lights used under one projection, from which the renderer
// can place a light of its own: directional lights merged by direction with
// colours weighted by brightness, the ambient average, and an estimated sun.

#include <cstdint>
#include <vector>

#include "hlsl/interop.h"

namespace interop {

struct PointLight {
    float3 position;
    float3 direction;
    float3 diffuseColor;
    float attenuationRadius = 0.0f;
    float pointRadius = 0.0f;
    float spotFalloffCosine = 0.0f;
    float spotMaxCosine = 0.0f;
    float3 specularColor;
    float shadowOffset = 0.0f;
    float attenuationExponent = 0.0f;
    float flickerIntensity = 0.0f;
    uint32_t groupBits = 0;
};

static_assert(sizeof(PointLight) == 80);

} // namespace interop

namespace Vesk {

class State;

class LightManager {
public:
    struct Directional {
        // The N64 direction bytes / 127, not normalised.
        hlsl::float3 direction;
        hlsl::float3 weightedColor;
        float weight = 0.0f;
    };

    void reset();
    // Collects RSP light record `index` as directional unless positional
    // lighting is on and the record is a point light (kc byte not 0).
    void processLight(const State* state, uint8_t index, bool pointLighting);
    void processDirLight(const State* state, uint8_t index);
    void processAmbientLight(const State* state, uint8_t index);
    void processPointLight(const State* state, uint8_t index);
    interop::PointLight estimatedSunLight(float intensity, float distance) const;
    // Undefined without any ambient light collected (divides by the count).
    hlsl::float3 estimatedAmbientLight(float intensity) const;

    const std::vector<Directional>& directionals() const { return directionals_; }
    hlsl::float3 ambientSum() const { return ambientSum_; }
    int32_t ambientCount() const { return ambientCount_; }

private:
    std::vector<Directional> directionals_;
    hlsl::float3 ambientSum_;
    int32_t ambientCount_ = 0;
};

} // namespace Vesk
