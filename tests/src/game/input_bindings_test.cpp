/*
 * Checks the process-wide table of game-input bindings: names and enum-name lookups, per-device
 * slots read and written by index, the assign helpers, and resets to the default sets. Because the
 * table is shared across tests, each test writes what it reads or resets first. GameInput::COUNT
 * is what a failed name lookup returns, and passing it to the indexed calls throws
 * std::out_of_range.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "pellnor/input_bindings.h"

namespace morvex {
namespace {

TEST(InputBindings, NamesAndLookups) {
    EXPECT_EQ(get_num_inputs(), 21u);
    EXPECT_EQ(get_input_name(GameInput::DPAD_RIGHT), "D-Pad Right");
    EXPECT_EQ(get_input_enum_name(GameInput::APPLY_MENU), "APPLY_MENU");
    EXPECT_EQ(get_input_from_enum_name("START"), GameInput::START);
    // The enum-name lookup is case-sensitive and returns COUNT rather than throwing.
    EXPECT_EQ(get_input_from_enum_name("start"), GameInput::COUNT);
    EXPECT_THROW(get_input_name(GameInput::COUNT), std::out_of_range);
    EXPECT_THROW(get_input_binding(GameInput::COUNT, 0, InputDevice::Keyboard), std::out_of_range);
    EXPECT_THROW(pellnor::reset_single_input_binding(InputDevice::Keyboard, GameInput::COUNT), std::out_of_range);
}

TEST(InputBindings, SlotsAndTheSpare) {
    set_input_binding(GameInput::A, 0, InputDevice::Keyboard, InputField{1, 9});
    EXPECT_EQ(get_input_binding(GameInput::A, 0, InputDevice::Keyboard), (InputField{1, 9}));
    EXPECT_EQ(get_input_binding(GameInput::A, 0, InputDevice::Controller), InputField{});
    // Any device value other than 0 is the keyboard.
    EXPECT_EQ(get_input_binding(GameInput::A, 0, static_cast<InputDevice>(7)), (InputField{1, 9}));
    // Writing slot 2 does not throw, and a read of slot 5 returns an empty field.
    set_input_binding(GameInput::A, 2, InputDevice::Keyboard, InputField{1, 1});
    EXPECT_EQ(get_input_binding(GameInput::A, 5, InputDevice::Keyboard), InputField{});
}

TEST(InputBindings, AssignKeepsOrClearsTheSecondSlot) {
    set_input_binding(GameInput::Z, 1, InputDevice::Keyboard, InputField{1, 30});
    // A one-field assignment writes slot 0 and keeps slot 1 at {1, 30}.
    assign_mapping(InputDevice::Keyboard, GameInput::Z, {InputField{1, 20}});
    EXPECT_EQ(get_input_binding(GameInput::Z, 1, InputDevice::Keyboard), (InputField{1, 30}));
    // An empty list leaves slot 0 as it was.
    assign_mapping(InputDevice::Keyboard, GameInput::Z, {});
    EXPECT_EQ(get_input_binding(GameInput::Z, 0, InputDevice::Keyboard), (InputField{1, 20}));
    // The complete variant clears slot 1, which the one-field list does not fill.
    assign_mapping_complete(InputDevice::Keyboard, GameInput::Z, {InputField{1, 20}});
    EXPECT_EQ(get_input_binding(GameInput::Z, 1, InputDevice::Keyboard), InputField{});
}

TEST(InputBindings, ResetsFollowTheDefaultSets) {
    pellnor::reset_input_bindings();
    EXPECT_EQ(get_input_binding(GameInput::C_UP, 0, InputDevice::Controller), (InputField{4, -4}));
    EXPECT_EQ(get_input_binding(GameInput::C_UP, 1, InputDevice::Controller), (InputField{3, 8}));
    // Button B is both C-down and C-right.
    EXPECT_EQ(get_input_binding(GameInput::C_DOWN, 0, InputDevice::Controller), (InputField{3, 1}));
    EXPECT_EQ(get_input_binding(GameInput::C_RIGHT, 1, InputDevice::Controller), (InputField{3, 1}));
    EXPECT_EQ(get_input_binding(GameInput::Y_AXIS_POS, 0, InputDevice::Keyboard), (InputField{1, 26}));

    set_input_binding(GameInput::C_UP, 1, InputDevice::Keyboard, InputField{1, 99});
    // The single reset restores both keyboard slots of C_UP, clearing the 99 written to slot 1.
    pellnor::reset_single_input_binding(InputDevice::Keyboard, GameInput::C_UP);
    EXPECT_EQ(get_input_binding(GameInput::C_UP, 0, InputDevice::Keyboard), (InputField{1, 82}));
    EXPECT_EQ(get_input_binding(GameInput::C_UP, 1, InputDevice::Keyboard), InputField{});
}

} // namespace
} // namespace morvex
