/*
 * Gathers light records from the RSP state into two summaries: directional lights are merged by
 * exact direction into color-weighted groups, and ambient lights into a running sum and count.
 * processLight drops a record when point lighting is on and its byte 3 is nonzero; the rest go on
 * to processDirLight. estimatedSunLight turns the heaviest directional group into one distant
 * point light, and estimatedAmbientLight scales the ambient average. reset clears both summaries
 * before a new set of lights is gathered.
 */
#include "vesk_dl/vesk_light_manager.h"

#include <cstring>

#include "vesk_dl/vesk_rsp.h"
#include "vesk_dl/vesk_state.h"

namespace Vesk {

namespace {

using hlsl::float3;

// Light records can be named by counts the commands allow beyond the eight
// slots; such records do not exist and contribute nothing.
const RSP::LightRecord* lightRecord(const State* state, uint8_t index) {
    // Indexes at or past RSP::LightSlots yield null, and every caller returns early on null.
    if (index >= RSP::LightSlots) {
        return nullptr;
    }
    return &state->rsp->lights[index];
}

float3 recordColor(const RSP::LightRecord& record) {
    // The first three bytes become the color channels, with 0 to 255 mapped onto 0.0 to 1.0.
    return float3(record.byte(0), record.byte(1), record.byte(2)) / 255.0f;
}

} // namespace

void LightManager::reset() {
    directionals_.clear();
    ambientSum_ = float3();
    ambientCount_ = 0;
}

void LightManager::processLight(const State* state, uint8_t index, bool pointLighting) {
    const RSP::LightRecord* record = lightRecord(state, index);
    if (record == nullptr) {
        return;
    }
    // Only with point lighting on does byte 3 matter: a nonzero value keeps the record out of the
    // directional groups.
    if (pointLighting && record->byte(3) != 0) {
        return;
    }
    processDirLight(state, index);
}

void LightManager::processDirLight(const State* state, uint8_t index) {
    const RSP::LightRecord* record = lightRecord(state, index);
    if (record == nullptr) {
        return;
    }
    const float3 color = recordColor(*record);
    // The weight is the squared length of the color, so brighter lights count for more in a
    // group's average; for example, color (1, 0.5, 0) weighs 1.25.
    const float weight = color.x * color.x + color.y * color.y + color.z * color.z;
    // Bytes 8 to 10 are read as signed values and divided by 127, so 127 gives 1.0 and -128 about
    // -1.008; the vector is not normalized here.
    const float3 direction =
        float3(float(int8_t(record->byte(8))), float(int8_t(record->byte(9))), float(int8_t(record->byte(10)))) /
        127.0f;
    // Exact float equality merges only records whose direction bytes are identical; weightedColor
    // / weight later gives the group's weighted mean color.
    for (Directional& d : directionals_) {
        if (d.direction == direction) {
            d.weightedColor += color * weight;
            d.weight += weight;
            return;
        }
    }
    // A black light adds a group of weight zero, which estimatedSunLight passes over.
    directionals_.push_back({direction, color * weight, weight});
}

void LightManager::processAmbientLight(const State* state, uint8_t index) {
    const RSP::LightRecord* record = lightRecord(state, index);
    if (record == nullptr) {
        return;
    }
    ambientSum_ += recordColor(*record);
    ambientCount_++;
}

void LightManager::processPointLight(const State*, uint8_t) {}

interop::PointLight LightManager::estimatedSunLight(float intensity, float distance) const {
    const Directional* chosen = nullptr;
    for (const Directional& d : directionals_) {
        // The strict comparison keeps the earliest of several groups that share the top weight.
        if (d.weight > 0.0f && (chosen == nullptr || d.weight > chosen->weight)) {
            chosen = &d;
        }
    }
    // These values are used when no group has a positive weight.
    float3 dir(0.5f, 1.0f, 0.0f);
    float3 color(0.8f, 0.7f, 0.6f);
    if (chosen != nullptr) {
        dir = chosen->direction;
        // For example, groups (1,1,1) of weight 3 and (0.5,0,0) of weight 0.25 merged into one
        // give (3.125, 3, 3) / 3.25.
        color = chosen->weightedColor / chosen->weight;
    }
    interop::PointLight light;
    // Only the position uses the normalized direction, which puts the light `distance` units away
    // along it; the stored direction stays unnormalized.
    light.position = dir / hlsl::length(dir) * distance;
    light.direction = dir;
    light.diffuseColor = color * intensity;
    light.specularColor = color * intensity * 0.5f;
    const uint32_t radiusBits = 0x51BA43B7;
    // The attenuation radius is filled from a fixed 32-bit pattern, copied byte for byte into the
    // float.
    std::memcpy(&light.attenuationRadius, &radiusBits, sizeof(float));
    light.pointRadius = distance * 0.01f;
    light.spotFalloffCosine = 1.0f;
    light.spotMaxCosine = 1.0f;
    light.shadowOffset = 0.0f;
    light.attenuationExponent = 1.0f;
    light.flickerIntensity = 0.0f;
    light.groupBits = 1;
    return light;
}

hlsl::float3 LightManager::estimatedAmbientLight(float intensity) const {
    // The mean ambient color multiplied by intensity.
    return (ambientSum_ / float(ambientCount_)) * intensity;
}

} // namespace Vesk
