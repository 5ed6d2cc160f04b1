#include <gtest/gtest.h>

#include <vector>

#include "input_fixture.h"
#include "pellnor/input_reads.h"
#include "pellnor/rumble.h"
#include "pellnor/settings_store.h"

namespace morvex::test {
namespace {

using Rumble = InputTest;

// The motor value for a ramp level at the given strength: smoothstep of the
// level times the strength's share of the 16-bit range.
uint16_t motor_value(double level, int strength) {
    return static_cast<uint16_t>(level * level * (3.0 - 2.0 * level) * (strength * 65535 / 100));
}

std::vector<uint16_t> ramp(VirtualPad& pad, int on_vis, int total_vis) {
    std::vector<uint16_t> values;
    for (int vi = 1; vi <= total_vis; vi++) {
        set_rumble(0, vi <= on_vis);
        update_rumble();
        values.push_back(pad.rumble_high);
    }
    return values;
}

TEST_F(Rumble, TwoVisOnPeakAtALevelOf034AndFadeOutBy16VisLater) {
    VirtualPad& pad = attach_pad();
    poll_inputs();
    std::vector<uint16_t> values = ramp(pad, 2, 2 + 17);
    EXPECT_EQ(values[0], motor_value(0.17, 50));
    EXPECT_EQ(values[1], motor_value(0.34, 50));
    for (size_t vi = 2; vi < values.size(); vi++) {
        EXPECT_LE(values[vi], values[vi - 1]) << "VI " << vi + 1;
    }
    // The 15th VI after switching off still rumbles, the 16th is still.
    EXPECT_GT(values[2 + 14], 0);
    EXPECT_EQ(values[2 + 15], 0);
}

TEST_F(Rumble, StrengthScalesTheMotorAndIsClampedToItsRange) {
    struct Case {
        int strength;
        uint16_t full_on;
    };
    // Six VIs on reach full level; a strength of 250 % would wrap the 16-bit motor value.
    const Case cases[] = {{100, 65535}, {50, 32767}, {250, 65535}, {0, 0}, {-5, 0}};
    VirtualPad& pad = attach_pad();
    poll_inputs();
    for (const Case& c : cases) {
        set_rumble_strength(c.strength);
        ramp(pad, 20, 20); // off to full, whatever came before
        EXPECT_EQ(pad.rumble_high, c.full_on) << c.strength;
        ramp(pad, 0, 30);
        EXPECT_EQ(pad.rumble_high, 0) << c.strength;
    }
}

TEST_F(Rumble, OnlyTheFirstControllerRumbles) {
    VirtualPad& pad = attach_pad();
    poll_inputs();
    for (int vi = 0; vi < 6; vi++) {
        set_rumble(1, true);
        update_rumble();
    }
    EXPECT_EQ(pad.rumble_high, 0);
    EXPECT_EQ(pad.rumble_calls, 0);
}

} // namespace
} // namespace morvex::test
