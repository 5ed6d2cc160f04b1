/*
 * Drives the UI's exports the way translated MIPS code does. call and call_with sign-extend each
 * 32-bit argument into a0-a3, and call also writes extra words from sp + 0x10. call_as_is looks
 * the export up by name and runs it against this guest's RDRAM, registers and mod index. All calls
 * share one register context, so any register a call does not set keeps its value from the
 * previous call. string, bytes and string_array place data with a bump pointer that starts at
 * 0x80100000, below the heap that the constructor starts at 0x80400000, and moves it to a 16-byte
 * boundary after each block.
 */
#include "mod_guest.h"

#include "morvexui/ui_api.h"

#include "morvex/base_exports.h"
#include "morvex/heap.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <bit>
#include <mutex>

namespace morvexui::test {

ModGuest::ModGuest(uint64_t mod_index) : mod_index(mod_index), registers(morvex::test::make_context()) {
    // call_once registers the exports only once per process, even though every fixture builds its
    // own guest.
    static std::once_flag registered;
    std::call_once(registered, register_ui_exports);
    morvex::init_heap(rdram(), 0x80400000u);
}

uint32_t ModGuest::call(const char* name, std::initializer_list<uint32_t> args, std::initializer_list<uint32_t> stack) {
    uint64_t* registers_in_order[4] = {&registers->r4, &registers->r5, &registers->r6, &registers->r7};
    size_t i = 0;
    for (uint32_t value : args) *registers_in_order[i++] = morvex::test::sext32(value);
    const uint32_t sp = uint32_t(registers->r29);
    i = 0;
    // Stack words start at sp + 0x10 because the o32 convention keeps the frame's first 16 bytes
    // for a0-a3. Word i goes to sp + 0x10 + 4i.
    for (uint32_t value : stack) memory.set_u32(sp + 0x10 + 4 * uint32_t(i++), value);
    call_as_is(name);
    // Only v0's low word is returned. Tests that need the sign-extended value read the context
    // directly.
    return uint32_t(registers->r2);
}

uint32_t ModGuest::call_with(const char* name, const std::vector<uint32_t>& args) {
    uint64_t* registers_in_order[4] = {&registers->r4, &registers->r5, &registers->r6, &registers->r7};
    for (size_t i = 0; i < args.size(); ++i) *registers_in_order[i] = morvex::test::sext32(args[i]);
    call_as_is(name);
    return uint32_t(registers->r2);
}

void ModGuest::call_as_is(const char* name) {
    morvex::overlays::ext_export_func_t* function = morvex::overlays::get_ext_base_export(name);
    // A misspelt name fails the test without ending it, and the call is then skipped.
    EXPECT_NE(function, nullptr) << name;
    if (function != nullptr) function(rdram(), registers.get(), mod_index);
}

ContextId ModGuest::open_own_context() {
    const ContextId context{call("morvexui_create_context")};
    call("morvexui_open_context", {context.slot_id});
    return context;
}

void ModGuest::call_dying(const char* name, const std::vector<uint32_t>& args) {
    // Any fatal line the export prints on standard output reaches standard error from here on.
    dup2(2, 1);
    call_with(name, args);
}

float ModGuest::float_result() const { return std::bit_cast<float>(registers->f0.u32l); }

uint32_t ModGuest::string(const std::string& text, uint32_t skew) {
    const uint32_t address = next_free + skew;
    for (size_t i = 0; i < text.size(); ++i) memory.set_u8(address + uint32_t(i), uint8_t(text[i]));
    memory.set_u8(address + uint32_t(text.size()), 0);
    // The next block starts at the first 16-byte boundary past the terminator. For example, a
    // 10-byte string at 0x80100001 has its terminator at 0x8010000B, and (0x8010000B + 16) & ~15
    // is 0x80100010.
    next_free = (address + uint32_t(text.size()) + 16) & ~15u;
    return address;
}

uint32_t ModGuest::bytes(const std::vector<uint8_t>& values) {
    const uint32_t address = next_free;
    memory.write_bytes(address, values);
    next_free = (address + uint32_t(values.size()) + 16) & ~15u;
    return address;
}

uint32_t ModGuest::string_array(const std::vector<std::string>& texts) {
    std::vector<uint32_t> addresses;
    for (const std::string& text : texts) addresses.push_back(string(text));
    const uint32_t array = next_free;
    // The strings are placed first, so the array of their 32-bit addresses follows them in memory.
    for (size_t i = 0; i < addresses.size(); ++i) memory.set_u32(array + 4 * uint32_t(i), addresses[i]);
    next_free = (array + 4 * uint32_t(addresses.size()) + 16) & ~15u;
    return array;
}

std::string ModGuest::read_string(uint32_t address) const {
    std::string text;
    // Reads bytes until it reaches a zero byte, with no length limit.
    for (uint8_t c = memory.u8(address); c != 0; c = memory.u8(++address)) text.push_back(char(c));
    return text;
}

uint32_t float_bits(float value) { return std::bit_cast<uint32_t>(value); }

} // namespace morvexui::test
