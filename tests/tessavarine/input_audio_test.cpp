/*
 * Checks the controller and audio entry points against a fake shell. Plain functions stand in for
 * the input and audio callbacks. They answer from global tables (devices, stick_x,
 * frames_remaining) and record what they were asked in rumbles, frequencies and queued. Each
 * fixture installs the callbacks in SetUp and removes them in TearDown, so a test that clears them
 * midway sees how the runtime behaves with no shell. Guest records live in a test Rdram at fixed
 * addresses and are prefilled with 0xEE bytes, so the checks can tell exactly which bytes a call
 * wrote.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "morvex_test/game_thread_harness.h"
#include "morvex_test/guest_memory.h"
#include "tessavarine/audio.h"
#include "tessavarine/input.h"

namespace tessavarine::test {
namespace {

using input::Device;
using input::Pak;

// Guest addresses of the four controller status words and of the motor record used by the motor
// tests.
constexpr uint32_t statuses = 0x80001000u;
constexpr uint32_t pfs = 0x80002000u;

// What the shell reports per controller, and what it was asked to do.
std::array<input::connected_device_info_t, 4> devices{};
// Stick value per controller; get_input reports it as x and its negation as y, so one number
// checks both axes.
std::array<float, 4> stick_x{};
// One (controller, on) pair per set_rumble call, in call order.
std::vector<std::pair<int, bool>> rumbles;

input::connected_device_info_t device_info(int controller) { return devices[static_cast<size_t>(controller)]; }
bool get_input(int controller, uint16_t* buttons, float* x, float* y) {
    // A controller with no device answers nothing, and that is how the runtime learns it is
    // absent.
    if (devices[static_cast<size_t>(controller)].connected_device == Device::None) {
        return false;
    }
    *buttons = static_cast<uint16_t>(0x1000 + controller);
    *x = stick_x[static_cast<size_t>(controller)];
    *y = -stick_x[static_cast<size_t>(controller)];
    return true;
}
void set_rumble(int controller, bool on) { rumbles.emplace_back(controller, on); }

class Controllers : public testing::Test {
protected:
    // Controller 0 has a rumble pak, controller 1 a bare controller, and controllers 2 and 3
    // nothing. The status words are filled with 0xEE so a partial write shows.
    void SetUp() override {
        devices = {input::connected_device_info_t{Device::N64Controller, Pak::RumblePak},
                   {Device::N64Controller, Pak::None},
                   {Device::None, Pak::None},
                   {Device::None, Pak::None}};
        rumbles.clear();
        input::set_callbacks(
            {.get_input = get_input, .set_rumble = set_rumble, .get_connected_device_info = device_info});
        for (uint32_t i = 0; i < 4; i++) {
            rdram.set_u32(statuses + 4 * i, 0xEEEEEEEEu);
        }
    }
    // Clearing the callbacks means a later test starts with no shell unless it installs one.
    void TearDown() override { input::set_callbacks({}); }
    morvex::test::Rdram rdram;
};

TEST_F(Controllers, InitReportsWhichControllersAnswered) {
    uint8_t pattern = 0xFF;
    EXPECT_EQ(osContInit(rdram.base(), 0, &pattern, statuses), 0);
    // Bit n is set for each controller that answered, so controllers 0 and 1 give 0x03.
    EXPECT_EQ(pattern, 0x03);
    EXPECT_EQ(rdram.u32(statuses + 0), 0x00050100u); // standard controller, pak inserted, no error
    EXPECT_EQ(rdram.u32(statuses + 4), 0x00050000u);
    EXPECT_EQ(rdram.u32(statuses + 8), 0xEEEEEE08u); // only the error byte is written
    EXPECT_EQ(rdram.u32(statuses + 12), 0xEEEEEE08u);

    devices[3] = {static_cast<Device>(2), static_cast<Pak>(3)}; // another kind of device
    // A count of 9 still reaches controller 3, since its status word is rewritten below.
    osContSetCh(rdram.base(), 9);
    osContGetQuery(rdram.base(), statuses);
    // The device field reads zero for this other kind of device, while the pak byte still reads 1.
    EXPECT_EQ(rdram.u32(statuses + 12), 0x00000100u);
    // With one channel only controller 0 is queried, so the refilled word for controller 1 stays
    // as written.
    osContSetCh(rdram.base(), 1);
    rdram.set_u32(statuses + 4, 0xEEEEEEEEu);
    osContGetQuery(rdram.base(), statuses);
    EXPECT_EQ(rdram.u32(statuses + 4), 0xEEEEEEEEu);
}

TEST_F(Controllers, WithoutTheShellEveryControllerIsSilent) {
    // Clearing the callbacks after SetUp leaves no shell to ask.
    input::set_callbacks({});
    uint8_t pattern = 0xFF;
    osContInit(rdram.base(), 0, &pattern, statuses);
    EXPECT_EQ(pattern, 0);
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(rdram.u32(statuses + 4 * i), 0xEEEEEE08u);
    }
}

TEST_F(Controllers, ReadDataScalesSticksTowardZeroAndMarksMissingPads) {
    uint8_t pattern;
    // osContInit sets up the channels; before it, read-data touches no pad, as the fresh-process
    // test shows.
    osContInit(rdram.base(), 0, &pattern, statuses);
    // Each row traces x times 127, truncated toward zero: 0.999 gives 126.87, which becomes 126;
    // 0.5 gives 63.5, which becomes 63; -0.004 gives -0.508, which becomes 0.
    const std::pair<float, int8_t> rows[] = {{-1.0f, -127}, {0.999f, 126}, {1.0f, 127}, {0.5f, 63}, {-0.004f, 0}};
    for (const auto& [x, expected] : rows) {
        stick_x[0] = x;
        std::array<OSContPad, 4> pads{};
        // A marker in the absent pad's button word shows that only its errnum is written.
        pads[2].button = 0x7777;
        osContGetReadData(pads.data());
        EXPECT_EQ(pads[0].stick_x, expected) << x;
        EXPECT_EQ(pads[0].stick_y, static_cast<int8_t>(-expected)) << x;
        EXPECT_EQ(pads[0].button, 0x1000);
        EXPECT_EQ(pads[0].errnum, 0);
        EXPECT_EQ(pads[2].errnum, cont_no_response_error);
        EXPECT_EQ(pads[2].button, 0x7777);
    }
}

TEST(ControllerChannels, BeforeInitNoControllerIsHandled) {
    // A fresh process gives the state before any osContInit, so query and read-data leave both the
    // status word and the errnum as they were.
    expect_in_fresh_process([] {
        devices[0] = {Device::N64Controller, Pak::None};
        input::set_callbacks({.get_input = get_input, .get_connected_device_info = device_info});
        morvex::test::Rdram rdram;
        rdram.set_u32(statuses, 0xEEEEEEEEu);
        osContGetQuery(rdram.base(), statuses);
        EXPECT_EQ(rdram.u32(statuses), 0xEEEEEEEEu);
        std::array<OSContPad, 4> pads{};
        pads[0].errnum = 0x55;
        osContGetReadData(pads.data());
        EXPECT_EQ(pads[0].errnum, 0x55);
    });
}

TEST_F(Controllers, MotorInitChecksTheDeviceAndItsPak) {
    devices[2] = {Device::N64Controller, static_cast<Pak>(2)};
    // Channel 0 has a rumble pak and gives 0, channel 1 has no pak and gives 1, channel 2 has
    // another pak kind and gives 11, and channel 3 has no device and gives 4.
    const std::pair<int32_t, int32_t> rows[] = {{0, 0}, {1, 1}, {2, 11}, {3, 4}};
    for (const auto& [channel, expected] : rows) {
        // The word at 0x64 is cleared each round, and init must set the byte at 0x65 to 0xFF
        // whatever its result.
        rdram.set_u32(pfs + 0x64, 0);
        EXPECT_EQ(osMotorInit(rdram.base(), 0x80003000u, pfs, channel), expected) << channel;
        // The status word is 8 only after a successful init; the queue address and the channel are
        // stored either way.
        EXPECT_EQ(rdram.u32(pfs + 0x00), expected == 0 ? 8u : 0u);
        EXPECT_EQ(rdram.u32(pfs + 0x04), 0x80003000u);
        EXPECT_EQ(rdram.u32(pfs + 0x08), static_cast<uint32_t>(channel));
        EXPECT_EQ(rdram.u8(pfs + 0x65), 0xFF);
    }
    input::set_callbacks({});
    // With no shell, channel 0 reports the same 4 as an empty channel.
    EXPECT_EQ(osMotorInit(rdram.base(), 0, pfs, 0), 4);
}

TEST_F(Controllers, MotorCommandsNeedAnInitialisedRumblePak) {
    osMotorInit(rdram.base(), 0, pfs, 1); // no pak: status stays 0
    // Start on a record whose status is 0 returns 5 and never reaches set_rumble.
    EXPECT_EQ(osMotorStart(rdram.base(), pfs), 5);
    EXPECT_TRUE(rumbles.empty());
    EXPECT_EQ(osMotorInit(rdram.base(), 0, pfs, 0), 0);
    EXPECT_EQ(osMotorStart(rdram.base(), pfs), 0);
    EXPECT_EQ(osMotorStop(rdram.base(), pfs), 0);
    // Access with 2 turns the motor on and access with 0 turns it off, so the four calls
    // alternate.
    EXPECT_EQ(__osMotorAccess(rdram.base(), pfs, 2), 0);
    EXPECT_EQ(__osMotorAccess(rdram.base(), pfs, 0), 0);
    EXPECT_THAT(rumbles,
                testing::ElementsAre(std::pair{0, true}, std::pair{0, false}, std::pair{0, true}, std::pair{0, false}));
}

// The shell's audio output as the runtime sees it.
std::vector<uint32_t> frequencies;
std::vector<std::vector<int16_t>> queued;
// Frame count handed back by get_frames_remaining; each test sets it before asking.
size_t frames_remaining = 0;

void set_frequency(uint32_t hz) { frequencies.push_back(hz); }
// Copies count samples into a new vector, so each call is one entry in queued.
void queue_samples(int16_t* samples, size_t count) { queued.emplace_back(samples, samples + count); }
size_t get_frames_remaining() { return frames_remaining; }

class Audio : public testing::Test {
protected:
    void SetUp() override {
        frequencies.clear();
        queued.clear();
        set_audio_callbacks({.queue_samples = queue_samples,
                             .get_frames_remaining = get_frames_remaining,
                             .set_frequency = set_frequency});
        // init_audio reports 48000 Hz, which is the first entry in frequencies.
        init_audio();
    }
    void TearDown() override { set_audio_callbacks({}); }
    morvex::test::Rdram rdram;
};

TEST_F(Audio, RemainingBytesHoldBackOneFrameOfSamples) {
    // Remaining bytes are four per frame less one frame of samples, floored at zero. At 48000 Hz,
    // 300 frames give 1200 - 800 = 400, and 100 frames give 400 - 800, which clamps to 0.
    const std::pair<size_t, uint32_t> rows[] = {{300, 400}, {100, 0}, {200, 0}, {1000, 3200}};
    for (const auto& [frames, bytes] : rows) {
        frames_remaining = frames;
        EXPECT_EQ(get_remaining_audio_bytes(), bytes) << frames;
    }
    set_audio_frequency(32000); // 533 samples a frame: 533 bytes held back
    frames_remaining = 300;
    // 300 frames now give 1200 - 533 = 667.
    EXPECT_EQ(get_remaining_audio_bytes(), 667u);
    EXPECT_THAT(frequencies, testing::ElementsAre(48000u, 32000u));
    set_audio_callbacks({});
    set_audio_frequency(48000);
    EXPECT_EQ(get_remaining_audio_bytes(), 0u); // 100 assumed bytes, less 800
}

TEST_F(Audio, BuffersGoOutAsTheyLieInRdram) {
    rdram.set_u32(0x80004000u, 0x11112222u);
    rdram.set_u32(0x80004004u, 0x33334444u);
    // One byte makes no whole sample, so no call reaches the shell.
    queue_audio_buffer(rdram.base(), 0x80004000u, 1);
    EXPECT_TRUE(queued.empty());
    queue_audio_buffer(rdram.base(), 0x80004000u, 8);
    ASSERT_EQ(queued.size(), 1u);
    // Samples come out in the order their halfwords sit in host memory: the low half of each word
    // comes first.
    EXPECT_THAT(queued[0], testing::ElementsAre(0x2222, 0x1111, 0x4444, 0x3333));
}

} // namespace
} // namespace tessavarine::test
