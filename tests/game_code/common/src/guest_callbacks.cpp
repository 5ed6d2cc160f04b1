/*
 * Gives host functions supplied by tests guest addresses that the recompiled code can call. A pool
 * of 64 slots each has a trampoline, built at compile time, that forwards to the body stored in
 * that slot. `guest_callback` fills the next free slot and registers its trampoline 16 bytes past
 * the previous slot's address, starting at 0x80F00000. `reset_guest_callbacks` clears every body
 * and restarts numbering, so addresses are handed out again from the first.
 */
#include "game_test/guest_callbacks.h"

#include <array>
#include <cstdlib>
#include <utility>

#include "morvex/overlays.h"

namespace quellmar::test {
namespace {

constexpr uint32_t slot_count = 64;
constexpr uint32_t first_address = 0x80F00000u; // above the game's code and data
constexpr uint32_t slot_spacing = 0x10;

std::array<FakeBody, slot_count>& bodies() {
    static std::array<FakeBody, slot_count> slots;
    return slots;
}
uint32_t used = 0;

// Each trampoline reads its slot's body at call time, so storing a new body changes what the same
// address runs.
template <uint32_t Slot>
void trampoline(uint8_t* rdram, morvex_context* ctx) {
    bodies()[Slot](rdram, ctx);
}

template <uint32_t... Slots>
constexpr std::array<morvex_func_t*, slot_count> make_trampolines(std::integer_sequence<uint32_t, Slots...>) {
    return {trampoline<Slots>...};
}

constexpr auto trampolines = make_trampolines(std::make_integer_sequence<uint32_t, slot_count>{});

} // namespace

uint32_t guest_callback(FakeBody body) {
    // Using up all 64 slots aborts the process.
    if (used == slot_count) {
        std::abort();
    }
    const uint32_t slot = used++;
    bodies()[slot] = std::move(body);
    const uint32_t address = first_address + slot_spacing * slot;
    morvex::overlays::add_loaded_function(static_cast<int32_t>(address), trampolines[slot]);
    return address;
}

void reset_guest_callbacks() {
    for (FakeBody& body : bodies()) body = nullptr;
    used = 0;
}

} // namespace quellmar::test
