// Event registrations, VI records and the SDK calls that edit them.

#include "event_state.h"

#include <cstring>

#include "guest_words.h"

namespace tessavarine {
namespace {

// NTSC low-resolution 320-wide 16-bit mode, as the console shows before a game
// sets its own; words in RDRAM's host order, the type byte in the first word's
// top byte.
// clang-format off
constexpr uint32_t dummy_mode_words[ultra::vi_mode_size / 4] = {
    0x02000000u,                                                          // type 2
    0x311Eu, 320, 0x03E52239u, 0x20Du, 0xC15u, 0x0C150C15u, 0x006C02ECu, 0x200u, 0,
    0x280u,  0x400u, 0x002501FFu, 0x000E0204u, 2,                         // field 0
    0x280u,  0x400u, 0x002501FFu, 0x000E0204u, 2,                         // field 1
};
// clang-format on

uint32_t mode_word(const uint8_t* mode, uint32_t offset) {
    uint32_t value;
    std::memcpy(&value, mode + offset, sizeof(value));
    return value;
}

} // namespace

// A single process-wide instance, made on first use. Every function below that edits it takes its
// mutex, except rebuild_snapshot_and_latch, which takes no lock itself.
EventState& event_state() {
    static EventState state;
    return state;
}

const uint8_t* dummy_vi_mode() { return reinterpret_cast<const uint8_t*>(dummy_mode_words); }

// A queue address of 0 means no registration, so nothing is posted. Otherwise the message goes at
// the back of the queue, and its keep-when-full bit follows the source.
void post_event(const EventRegistration& registration, EventMessageSource source) {
    if (registration.mq != 0) {
        enqueue_external_message_src(registration.mq, registration.msg, false, source);
    }
}

// Builds the VI register snapshot from the pending record, then flips cur and copies current()
// into next(), so later edits start from the latched values.
void rebuild_snapshot_and_latch(EventState& state) {
    const ViRecord& next = state.next();
    // A record that never had a mode shows the dummy mode rather than reading
    // through a null pointer.
    const uint8_t* mode = next.mode != nullptr ? next.mode : dummy_vi_mode();
    // Only the first field block's origin, v_intr, v_start, v_burst and y_scale are ever read.
    const uint32_t field = ultra::vi_mode_fields; // the first field block is always used
    const bool repeat = (next.state & vi_state_repeat_line) != 0;
    const bool black = (next.state & vi_state_black) != 0;

    renderer::ViRegisters& regs = state.snapshot;
    regs.status = next.control;
    // With repeat-line on, the field origin is dropped. For example, framebuffer 0x80100000 gives
    // 0x00100000 plus the field origin, or just 0x00100000 when repeating.
    regs.origin =
        (repeat ? 0 : mode_word(mode, field + ultra::vi_field_origin)) + osVirtualToPhysical(next.framebuffer);
    regs.width = mode_word(mode, ultra::vi_mode_width);
    regs.v_intr = mode_word(mode, field + ultra::vi_field_v_intr);
    regs.burst = mode_word(mode, ultra::vi_mode_burst);
    regs.v_sync = mode_word(mode, ultra::vi_mode_v_sync);
    regs.h_sync = mode_word(mode, ultra::vi_mode_h_sync);
    regs.leap = mode_word(mode, ultra::vi_mode_leap);
    // Black is expressed as an h_start of 0.
    regs.h_start = black ? 0 : mode_word(mode, ultra::vi_mode_h_start);
    regs.v_start = mode_word(mode, field + ultra::vi_field_v_start);
    regs.v_burst = mode_word(mode, field + ultra::vi_field_v_burst);
    regs.x_scale = mode_word(mode, ultra::vi_mode_x_scale);
    regs.y_scale = repeat ? 0 : mode_word(mode, field + ultra::vi_field_y_scale);

    state.cur ^= 1;
    state.next() = state.current();
}

} // namespace tessavarine

using namespace tessavarine;

// Only SP, SI, AI and DP events are stored. A later call replaces the earlier registration, and an
// mq of 0 silences it because post_event skips such entries.
void osSetEventMesg(uint8_t*, uint32_t event, uint32_t mq, uint32_t msg) {
    EventState& state = event_state();
    std::lock_guard lock(state.mutex);
    // VI and PI events have their own paths.
    switch (event) {
    case ultra::event_sp: state.sp = {mq, msg}; break;
    case ultra::event_si: state.si = {mq, msg}; break;
    case ultra::event_ai: state.ai = {mq, msg}; break;
    case ultra::event_dp: state.dp = {mq, msg}; break;
    default: break;
    }
}

void osViSetEvent(uint8_t*, uint32_t mq, uint32_t msg, uint32_t retrace_count) {
    EventState& state = event_state();
    std::lock_guard lock(state.mutex);
    state.next().event = {mq, msg};
    state.next().retrace_count = retrace_count;
}

// Keeps a host pointer into the game's mode record rather than a copy, so later writes to that
// record show up in the next snapshot; the control word is copied now.
void osViSetMode(uint8_t* rdram, uint32_t mode) {
    EventState& state = event_state();
    std::lock_guard lock(state.mutex);
    state.next().mode = guest_pointer(rdram, mode);
    state.next().control = read_u32(rdram, mode + ultra::vi_mode_ctrl);
}

void osViSwapBuffer(uint8_t*, uint32_t framebuffer) {
    EventState& state = event_state();
    std::lock_guard lock(state.mutex);
    state.next().framebuffer = framebuffer;
}

namespace {

void set_state_flag(uint32_t flag, bool on) {
    EventState& state = event_state();
    std::lock_guard lock(state.mutex);
    if (on) {
        state.next().state |= flag;
    } else {
        state.next().state &= ~flag;
    }
}

} // namespace

void osViBlack(uint8_t*, bool black) { set_state_flag(vi_state_black, black); }

void osViRepeatLine(uint8_t*, bool repeat) { set_state_flag(vi_state_repeat_line, repeat); }

// Each enable test comes before its disable test, so a value with both bits set, for example 0x03,
// ends with the bit cleared.
void osViSetSpecialFeatures(uint8_t*, uint32_t features) {
    EventState& state = event_state();
    std::lock_guard lock(state.mutex);
    uint32_t& control = state.next().control;
    // Gamma dither, gamma, divot and dither filter bits of the VI status.
    if (features & 0x01) control |= 0x8;
    if (features & 0x02) control &= ~0x8u;
    if (features & 0x04) control |= 0x4;
    if (features & 0x08) control &= ~0x4u;
    if (features & 0x10) control |= 0x10;
    if (features & 0x20) control &= ~0x10u;
    if (features & 0x40) {
        control &= ~0x300u;
        control |= 0x10000;
    }
    // With both 0x40 and 0x80 set, 0x80 wins: 0x10000 ends clear and the 0x300 bits come back from
    // the mode's own control word.
    if (features & 0x80) {
        control &= ~0x10000u;
        const uint8_t* mode = state.next().mode != nullptr ? state.next().mode : dummy_vi_mode();
        uint32_t ctrl;
        std::memcpy(&ctrl, mode + ultra::vi_mode_ctrl, sizeof(ctrl));
        control |= ctrl & 0x300;
    }
}

// Scale requests are ignored, so the snapshot's scales always come from the mode record.
void osViSetXScale(float) {}

void osViSetYScale(float) {}

uint32_t osViGetNextFramebuffer() {
    EventState& state = event_state();
    std::lock_guard lock(state.mutex);
    return state.next().framebuffer;
}

uint32_t osViGetCurrentFramebuffer() {
    EventState& state = event_state();
    std::lock_guard lock(state.mutex);
    return state.current().framebuffer;
}

// KSEG0 and KSEG1 addresses lose their top three bits, so 0xA0001000 becomes 0x00001000; any other
// address is returned unchanged.
uint32_t osVirtualToPhysical(uint32_t address) {
    if (address >= 0x80000000u && address <= 0xBFFFFFFFu) {
        return address & 0x1FFFFFFFu;
    }
    return address;
}
