#pragma once
// Calling the UI's mod exports the way translated MIPS code does: by name from
// the runtime's export table, as the mod of a given index (the mod loader's
// shim hands the export that index), with arguments in a0-a3 and on the guest
// stack of a real RDRAM reservation, strings and colours placed in guest memory.
#include "morvexui/ui_handles.h"

#include "morvex_abi/context.h"
#include "morvex_test/guest_memory.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace morvexui::test {

// What a mod passes for no element and for its context's root element.
inline constexpr uint32_t none = no_resource.slot_id;
inline constexpr uint32_t root = root_element_id.slot_id;

class ModGuest {
public:
    // Registers the UI exports (once per process) and sets up the mod heap.
    explicit ModGuest(uint64_t mod_index = 0);

    uint8_t* rdram() const { return memory.base(); }
    morvex_context& ctx() { return *registers; }

    // Calls an export with up to four register arguments and the words from
    // sp + 0x10 on; returns v0's low 32 bits.
    uint32_t call(const char* name, std::initializer_list<uint32_t> args = {},
                  std::initializer_list<uint32_t> stack = {});
    // The same with a0 onwards taken from a list built at run time.
    uint32_t call_with(const char* name, const std::vector<uint32_t>& args);
    // Calls an export with the registers as they are.
    void call_as_is(const char* name);
    // A new context of this mod's, opened on this thread through the exports.
    ContextId open_own_context();
    // Calls an export inside a death test: a0-a3 from args, with the fatal
    // line (printed on standard output) sent to standard error, where the
    // death test looks for it.
    void call_dying(const char* name, const std::vector<uint32_t>& args);

    const uint64_t mod_index;
    // f0's low word as a float (after a call).
    float float_result() const;
    // A zero-terminated string placed in guest memory at the next free spot
    // (offset by `skew` bytes, to test unaligned addresses); its address.
    uint32_t string(const std::string& text, uint32_t skew = 0);
    uint32_t bytes(const std::vector<uint8_t>& bytes);
    // An array of string addresses.
    uint32_t string_array(const std::vector<std::string>& texts);
    std::string read_string(uint32_t address) const;

    morvex::test::Rdram memory;

private:
    std::unique_ptr<morvex_context> registers;
    uint32_t next_free = 0x80100000u;
};

uint32_t float_bits(float value);

} // namespace morvexui::test
