#pragma once
// What every UI export shares: reading arguments the way MIPS code passes them
// (a0-a3 in r4-r7, further words on the guest stack from sp + 0x10), writing
// results, reading strings, colours and string arrays out of emulated memory,
// resolving handle arguments, and the fatal error that ends the process when a
// mod misuses the interface. Every guest address a mod hands over is checked
// against committed RDRAM before anything is read through it, and every
// context a mod reaches is one that mod made.
#include "morvexui/ui_element.h"
#include "morvexui/ui_state.h"
#include "morvexui/ui_style.h"

#include "morvex_abi/context.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace morvexui::guest {

// The place a fatal error names in its exit line: the export's source file,
// the line of the check and the export's name.
struct Caller {
    const char* source;
    int line;
    const char* function;
};

// Shows "Fatal error in mod - ..." and ends the process with status 1.
[[noreturn]] void fatal(const char* message, const Caller& caller);

// An export's name as a template argument, so a generic adapter can name its
// export in a fatal error.
template <size_t N>
struct ExportName {
    constexpr ExportName(const char (&text)[N]) { std::copy_n(text, N, name); }
    char name[N];
};

// One call of an export by mod code: the calling mod's index, which the mod
// loader's shim hands every UI export, and the export's name.
struct ModCall {
    uint64_t mod;
    const char* name;
};

// The context a mod names, when that mod made it. Any other id (the program's
// own contexts, another mod's, a stale or made-up one) ends the process naming
// the export.
ContextId own_context(uint32_t context, const ModCall& call);
// Ends the process the same way when the thread has a context open that the
// calling mod did not make: handles resolve in the open context, so a mod
// would otherwise reach into whatever context another caller left open.
void require_own_open_context(const ModCall& call);

// The low 32 bits of a0 to a3 (index 0 to 3).
uint32_t arg(const morvex_context* ctx, int index);
float arg_float(const morvex_context* ctx, int index);
// The word at sp + 0x10 + 4 * index (the fifth argument and on).
uint32_t stack_arg(uint8_t* rdram, const morvex_context* ctx, int index, const Caller& caller);
float stack_arg_float(uint8_t* rdram, const morvex_context* ctx, int index, const Caller& caller);

// v0 = the value sign-extended; f0's low word = the float's bits.
void set_result(morvex_context* ctx, uint32_t value);
void set_result_float(morvex_context* ctx, float value);

// Whether `length` bytes from a guest address lie in committed RDRAM.
bool range_valid(uint32_t address, uint64_t length);
// The zero-terminated string at a guest address; fatal when it starts or runs
// outside committed RDRAM.
std::string read_string(uint8_t* rdram, uint32_t address, const Caller& caller);
// Four bytes r, g, b, a.
Color read_color(uint8_t* rdram, uint32_t address, const Caller& caller);
// `count` words at a guest address, each the address of a string.
std::vector<std::string> read_string_array(uint8_t* rdram, uint32_t address, uint32_t count, const Caller& caller);
// The text in a new block of the mod heap (length + 1 bytes, zero-terminated):
// its guest address, or 0 when the heap has no room.
uint32_t new_text(uint8_t* rdram, const std::string& text);

// Runs an export's work, handing it the call when it takes one.
template <auto Export>
void run(uint8_t* rdram, morvex_context* ctx, const ModCall& call) {
    if constexpr (std::is_invocable_v<decltype(Export), uint8_t*, morvex_context*, const ModCall&>) {
        Export(rdram, ctx, call);
    } else {
        Export(rdram, ctx);
    }
}

// An export that takes its own locks, as the mod loader binds it.
template <ExportName Name, auto Export>
void mod_export(uint8_t* rdram, morvex_context* ctx, uint64_t mod) {
    const ModCall call{mod, Name.name};
    require_own_open_context(call);
    run<Export>(rdram, ctx, call);
}

// An export that reaches a resource: its whole work (resolving handles
// included) runs under the UI-state lock with the mod's context open, so it
// never changes an element while a frame updates or renders the toolkit.
template <ExportName Name, auto Export>
void exclusive(uint8_t* rdram, morvex_context* ctx, uint64_t mod) {
    with_ui_state_open_context([&] {
        const ModCall call{mod, Name.name};
        require_own_open_context(call);
        run<Export>(rdram, ctx, call);
    });
}

// Rule R: the open context's root for 0xFFFFFFFE, else any resource of the open context.
Style* resolve_resource(uint32_t resource, const Caller& caller);
// Rule E: as R, but 0xFFFFFFFF or a style is fatal with the export's own message.
Element* resolve_element(uint32_t resource, const char* message, const Caller& caller);
// Rule P: none, the root of `context`, or an element of the open context. Fatal
// when an element under it would lie deeper than max_mod_element_depth: every
// export that makes an element finds its parent here.
Element* resolve_parent(ContextId context, uint32_t parent, const Caller& caller);
// Fatal when the resource is a part of a widget (Element::is_part). The three
// rules above refuse parts themselves; this is for a handle found another way.
void refuse_part(const Style* resource, const Caller& caller);

} // namespace morvexui::guest
