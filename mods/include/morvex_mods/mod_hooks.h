#pragma once
// Hooks let mods run a function when a game function is entered (entry hook)
// or just before it returns (return hook), without replacing it. The loader
// gives every hooked point a slot and has the hooked function translated again
// so that it calls run_hook with that slot. Inside a return hook, the
// morvexhook_get_return_* exports read the hooked function's result.
//
// The slot table is written only by the loader on the game-start path, before
// game or mod code runs; run_hook reads it without a lock. Each thread keeps
// its own stack of the register files its running hooks were entered with.

#include <cstddef>
#include <cstdint>

#include "morvex_mods/mod_context.h"
#include "morvex_mods/mod_function.h"

namespace morvex::mods {

struct HookEntry {
    size_t mod_index = 0; // the hooking mod's index among the opened mods
    GenericFunction callback;
};

struct HookTableEntry {
    std::vector<HookEntry> entries;
    bool is_return_hook = false;
};

// Runs the slot's hooks; each sees, and the hooked function gets back, the
// register file as it was at the call (memory changes stay). A slot past the
// table ends the program with a message.
void run_hook(uint8_t* rdram, morvex_context* ctx, size_t hook_slot);

// Sizes the table to `count` slots; new ones are empty entry-hook slots.
void setup_hooks(size_t count);
// The slot must be below the count given to setup_hooks.
void set_hook_type(size_t hook_slot, bool is_return_hook);
void register_hook(size_t hook_slot, size_t mod_index, GenericFunction callback);
// Entry hooks run in the user's mod order, return hooks in the reverse order,
// so that they nest.
void finish_hook_setup(const ModContext& context);
// Forgets every slot; run_hook afterwards is fatal until the next setup.
void reset_hooks();

// Registers the eleven morvexhook_get_return_* exports under their names.
void register_hook_exports();

// Each writes into the calling code's register file what the innermost running
// hook of this thread saved: r2 (and r3) as 32-bit values extended to 64 bits,
// or the 32-bit words of f0 (and f1) unchanged. With no hook running on the
// thread they leave the registers as they are.
void morvexhook_get_return_s32(uint8_t* rdram, morvex_context* ctx);
void morvexhook_get_return_u32(uint8_t* rdram, morvex_context* ctx);
void morvexhook_get_return_ptr(uint8_t* rdram, morvex_context* ctx);
void morvexhook_get_return_s16(uint8_t* rdram, morvex_context* ctx);
void morvexhook_get_return_u16(uint8_t* rdram, morvex_context* ctx);
void morvexhook_get_return_s8(uint8_t* rdram, morvex_context* ctx);
void morvexhook_get_return_u8(uint8_t* rdram, morvex_context* ctx);
void morvexhook_get_return_s64(uint8_t* rdram, morvex_context* ctx);
void morvexhook_get_return_u64(uint8_t* rdram, morvex_context* ctx);
void morvexhook_get_return_float(uint8_t* rdram, morvex_context* ctx);
void morvexhook_get_return_double(uint8_t* rdram, morvex_context* ctx);

} // namespace morvex::mods
