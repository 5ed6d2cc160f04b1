#pragma once
// The camera on synthetic RDRAM: the math tables and the SDK's constants, a
// mode's heap and pools, a graphics buffer, two fighters standing in the
// object list with their records and head and low points, and the camera
// made by camera_create.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>

#include "game_common/memory.h"
#include "game_test/callee_fakes.h"
#include "game_test/guest_calls.h"
#include "morvex_test/guest_memory.h"

namespace quellmar::test {

struct Point {
    int32_t x, y, z;
    bool operator==(const Point&) const = default;
};

class CameraFixture : public testing::Test {
protected:
    void SetUp() override;

    uint8_t* rdram() { return memory.base(); }
    uint32_t call(morvex_func_t* function, std::initializer_list<uint32_t> words = {}) {
        return call_guest(rdram(), ctx.get(), function, words);
    }
    int32_t s32(uint32_t address) { return static_cast<int32_t>(memory.u32(address)); }
    void set_s32(uint32_t address, int32_t value) { memory.set_u32(address, static_cast<uint32_t>(value)); }
    float f32(uint32_t address) { return std::bit_cast<float>(memory.u32(address)); }
    void set_f32(uint32_t address, float value) { memory.set_u32(address, std::bit_cast<uint32_t>(value)); }

    Point point(uint32_t address) { return {s32(address), s32(address + 4), s32(address + 8)}; }
    void set_point(uint32_t address, Point p);
    Point eye() { return point(camera + 0x20); }
    Point target();
    void set_eye(Point p) { set_point(camera + 0x20, p); }
    void set_target(Point p);
    // The fighter's position, and the height of its head and low points.
    void place_fighter(uint32_t player, Point at, float head_y, float low_y);
    uint32_t mode();
    void press(uint32_t player, uint16_t buttons);
    // A camera animation in the slot, `frames` long.
    void run_animation(uint32_t data, int32_t frames);

    morvex::test::Rdram memory;
    std::unique_ptr<morvex_context> ctx = morvex::test::make_context();
    uint32_t camera = 0;
    uint32_t fighters[2] = {};
    uint32_t records[2] = {};
};

} // namespace quellmar::test
