/*
 * These are the shared helpers behind the mod UI exports. They read MIPS call arguments from
 * registers and the guest stack, write results back into the guest context, and copy strings,
 * colours and string arrays out of RDRAM, checking each range against committed memory first. They
 * also resolve resource handles under the R, E and P rules, enforce context ownership and nesting
 * depth, and end the process through fatal. Every failed check takes the same path: a message box,
 * then an exit that names the caller.
 */
#include "ui_api_guest.h"

#include "ui_api_tables.h"
#include "ui_context_record.h"

#include "morvexui/ui_api.h"
#include "morvexui/ui_context.h"
#include "morvexui/ui_state.h"

#include "morvex/heap.h"
#include "morvex_abi/guest_memory.h"
#include "morvex_abi/rdram.h"
#include "tessavarine/error_handling.h"

#include <bit>

namespace morvexui::guest {

namespace {

constexpr uint32_t first_stack_argument = 0x10;

constexpr const char* not_own_context_message =
    "Fatal error in mod - attempted to reach a UI context the mod did not create";

// The message is built once in a function-local static and returned by reference, so the c_str
// handed to fatal stays valid.
const std::string& too_deep_message() {
    static const std::string message = "Fatal error in mod - attempted to nest UI elements more than " +
                                       std::to_string(max_mod_element_depth) + " levels deep";
    return message;
}

// The levels between an element and the root of its toolkit tree.
int levels_above(const uikit::Element& element) {
    int levels = 0;
    // This counts parents, not the element itself: an element whose parent is the root gives 1,
    // and the root gives 0.
    for (const uikit::Element* e = element.parent(); e != nullptr; e = e->parent()) ++levels;
    return levels;
}

uint32_t stack_word(uint8_t* rdram, const morvex_context* ctx, int index, const Caller& caller) {
    // The first stack word lies at sp + 0x10; for example, index 1 reads sp + 0x14.
    const uint32_t address = uint32_t(ctx->r29) + first_stack_argument + 4 * uint32_t(index);
    if (!range_valid(address, 4)) fatal("Fatal error in mod - stack arguments lie outside of RDRAM", caller);
    return morvex::read_u32(rdram, address);
}

} // namespace

void fatal(const char* message, const Caller& caller) {
    fatal_message_box(message);
    // The exit status is 1 and the exit line names the caller's source, line and function.
    tessavarine::error_handling::quick_exit(caller.source, caller.line, caller.function, 1);
}

ContextId own_context(uint32_t context, const ModCall& call) {
    const ContextId id{context};
    if (!id.made_by_mod(call.mod)) fatal(not_own_context_message, Caller{ui_api_source, __LINE__, call.name});
    return id;
}

void require_own_open_context(const ModCall& call) {
    // With no context open the check passes; otherwise the open context must be one the calling
    // mod made.
    if (current_context_record() != nullptr && !get_current_context().made_by_mod(call.mod)) {
        fatal(not_own_context_message, Caller{ui_api_source, __LINE__, call.name});
    }
}

uint32_t arg(const morvex_context* ctx, int index) {
    // The index must be 0 to 3, since only a0 to a3 are copied here.
    const uint64_t registers[4] = {ctx->r4, ctx->r5, ctx->r6, ctx->r7};
    return uint32_t(registers[index]);
}

// This reinterprets the bits of the integer word; it does not convert the value.
float arg_float(const morvex_context* ctx, int index) { return std::bit_cast<float>(arg(ctx, index)); }

uint32_t stack_arg(uint8_t* rdram, const morvex_context* ctx, int index, const Caller& caller) {
    return stack_word(rdram, ctx, index, caller);
}

float stack_arg_float(uint8_t* rdram, const morvex_context* ctx, int index, const Caller& caller) {
    return std::bit_cast<float>(stack_word(rdram, ctx, index, caller));
}

// Registers are 64 bits wide, so the word is sign-extended: 0xFFFFFFFE becomes 0xFFFFFFFFFFFFFFFE.
void set_result(morvex_context* ctx, uint32_t value) { ctx->r2 = morvex::sign_extend_32(value); }

void set_result_float(morvex_context* ctx, float value) { ctx->f0.u32l = std::bit_cast<uint32_t>(value); }

bool range_valid(uint32_t address, uint64_t length) {
    // Guest pointers are KSEG0 addresses; anything below is not memory a mod owns.
    return address >= morvex::rdram_kseg0_base && morvex::guest_range_committed(address, length);
}

std::string read_string(uint8_t* rdram, uint32_t address, const Caller& caller) {
    std::string text;
    for (uint32_t at = address;; ++at) {
        // Each byte is checked before it is read, so a string that starts valid but runs into
        // uncommitted memory is still fatal.
        if (!range_valid(at, 1)) fatal("Fatal error in mod - attempted to read a string outside of RDRAM", caller);
        const char c = char(morvex::read_u8(rdram, at));
        // A zero byte at the start gives an empty string.
        if (c == '\0') return text;
        text.push_back(c);
    }
}

Color read_color(uint8_t* rdram, uint32_t address, const Caller& caller) {
    // One check covers all four bytes.
    if (!range_valid(address, 4)) fatal("Fatal error in mod - attempted to read a colour outside of RDRAM", caller);
    return Color{morvex::read_u8(rdram, address), morvex::read_u8(rdram, address + 1),
                 morvex::read_u8(rdram, address + 2), morvex::read_u8(rdram, address + 3)};
}

std::vector<std::string> read_string_array(uint8_t* rdram, uint32_t address, uint32_t count, const Caller& caller) {
    // With count 0 the address is never checked or read and the result is empty. The length is
    // computed in 64 bits, so count * 4 cannot wrap.
    if (count > 0 && !range_valid(address, uint64_t(count) * 4)) {
        fatal("Fatal error in mod - attempted to read a string array outside of RDRAM", caller);
    }
    std::vector<std::string> strings;
    for (uint32_t i = 0; i < count; ++i) {
        // Only the pointer table was checked above; read_string checks each pointed-to string byte
        // by byte.
        strings.push_back(read_string(rdram, morvex::read_u32(rdram, address + 4 * i), caller));
    }
    return strings;
}

uint32_t new_text(uint8_t* rdram, const std::string& text) {
    auto* block = static_cast<uint8_t*>(morvex::alloc(rdram, text.size() + 1));
    if (block == nullptr) return 0;
    // This turns the host pointer into a guest address: a block 0x100 bytes into rdram gets
    // rdram_kseg0_base + 0x100.
    const uint32_t address = morvex::rdram_kseg0_base + uint32_t(block - rdram);
    for (size_t i = 0; i < text.size(); ++i) morvex::write_u8(rdram, address + uint32_t(i), uint8_t(text[i]));
    morvex::write_u8(rdram, address + uint32_t(text.size()), 0);
    return address;
}

Style* resolve_resource(uint32_t resource, const Caller& caller) {
    // The root id is answered before any lookup, always with the open context's root.
    if (resource == root_element_id.slot_id) return get_current_context().get_root_element();
    Style* found = *ResourceId{resource};
    refuse_part(found, caller);
    return found;
}

Element* resolve_element(uint32_t resource, const char* message, const Caller& caller) {
    // no_resource fails here with the export's own message, before any lookup.
    if (resource == no_resource.slot_id) fatal(message, caller);
    Style* found = resolve_resource(resource, caller);
    if (!found->is_element()) fatal(message, caller);
    return static_cast<Element*>(found);
}

Element* resolve_parent(ContextId context, uint32_t parent, const Caller& caller) {
    if (parent == no_resource.slot_id) return nullptr;
    // The root comes from the context the mod named, not from the open one.
    if (parent == root_element_id.slot_id) return context.get_root_element();
    Element* found = ResourceId{parent}.as_element();
    refuse_part(found, caller);
    // A new child lies one level below its parent, so a parent already at max_mod_element_depth is
    // refused.
    if (levels_above(*found->get_toolkit_element()) >= max_mod_element_depth) fatal(too_deep_message().c_str(), caller);
    return found;
}

void refuse_part(const Style* resource, const Caller& caller) {
    if (resource->is_element() && static_cast<const Element*>(resource)->is_part()) {
        fatal("Fatal error in mod - attempted to reach a part of a widget", caller);
    }
}

} // namespace morvexui::guest
