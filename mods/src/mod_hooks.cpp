#include "morvex_mods/mod_hooks.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "morvex/base_exports.h"
#include "tessavarine/error_handling.h"

namespace morvex::mods {
namespace {

// Indexed by hook slot. Written by the loader before game code runs, read by
// game threads without a lock afterwards.
std::vector<HookTableEntry> hook_table;

// The register files the running hooks of this thread were entered with,
// innermost last. Only this thread touches it.
thread_local std::vector<morvex_context> hook_contexts;

// The innermost saved register file of this thread, or null with no hook running.
const morvex_context* innermost_saved() { return hook_contexts.empty() ? nullptr : &hook_contexts.back(); }

template <typename Extend>
void return_r2(morvex_context* ctx, Extend extend) {
    if (const morvex_context* saved = innermost_saved()) {
        ctx->r2 = extend(saved->r2);
    }
}

template <typename Extend>
void return_r2_r3(morvex_context* ctx, Extend extend) {
    if (const morvex_context* saved = innermost_saved()) {
        ctx->r2 = extend(saved->r2);
        ctx->r3 = extend(saved->r3);
    }
}

// f1 as a 32-bit register: the upper half of f0's slot while Status.FR is
// clear, its own slot while it is set. Read through the mode flag rather than
// f_odd, which in a saved copy still points into the live register file.
uint32_t& f1_word(morvex_context& ctx) { return ctx.mips3_float_mode ? ctx.f1.u32l : ctx.f0.u32h; }
const uint32_t& f1_word(const morvex_context& ctx) { return ctx.mips3_float_mode ? ctx.f1.u32l : ctx.f0.u32h; }

uint64_t s32_of(uint64_t value) { return sign_extend_32(static_cast<uint32_t>(value)); }
uint64_t s16_of(uint64_t value) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int16_t>(value))); }
uint64_t u16_of(uint64_t value) { return static_cast<uint16_t>(value); }
uint64_t s8_of(uint64_t value) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(value))); }
uint64_t u8_of(uint64_t value) { return static_cast<uint8_t>(value); }

} // namespace

void run_hook(uint8_t* rdram, morvex_context* ctx, size_t hook_slot) {
    if (hook_slot >= hook_table.size()) {
        std::printf("Hook slot %zu triggered, but only %zu hook slots have been registered!\n", hook_slot,
                    hook_table.size());
        std::fflush(stdout);
        tessavarine::error_handling::message_box("Encountered an error with loaded mods: hook slot out of bounds");
        tessavarine::error_handling::quick_exit("mod_hooks", __LINE__, "run_hook", 1);
    }
    hook_contexts.push_back(*ctx);
    for (const HookEntry& hook : hook_table[hook_slot].entries) {
        call_mod_function(hook.callback, rdram, ctx);
        // Located again after each call: hooks that call hooked functions push
        // and pop, and the stack's storage may have moved.
        *ctx = hook_contexts.back();
    }
    hook_contexts.pop_back();
}

void setup_hooks(size_t count) { hook_table.resize(count); }

void set_hook_type(size_t hook_slot, bool is_return_hook) { hook_table[hook_slot].is_return_hook = is_return_hook; }

void register_hook(size_t hook_slot, size_t mod_index, GenericFunction callback) {
    hook_table[hook_slot].entries.push_back(HookEntry{mod_index, callback});
}

void finish_hook_setup(const ModContext& context) {
    for (HookTableEntry& slot : hook_table) {
        std::sort(slot.entries.begin(), slot.entries.end(), [&](const HookEntry& a, const HookEntry& b) {
            const size_t order_a = context.get_mod_order_index(a.mod_index);
            const size_t order_b = context.get_mod_order_index(b.mod_index);
            return slot.is_return_hook ? order_a > order_b : order_a < order_b;
        });
    }
}

void reset_hooks() { hook_table.clear(); }

void register_hook_exports() {
    const std::pair<const char*, morvex_func_t*> exports[] = {
        {"morvexhook_get_return_s32", morvexhook_get_return_s32},
        {"morvexhook_get_return_u32", morvexhook_get_return_u32},
        {"morvexhook_get_return_ptr", morvexhook_get_return_ptr},
        {"morvexhook_get_return_s16", morvexhook_get_return_s16},
        {"morvexhook_get_return_u16", morvexhook_get_return_u16},
        {"morvexhook_get_return_s8", morvexhook_get_return_s8},
        {"morvexhook_get_return_u8", morvexhook_get_return_u8},
        {"morvexhook_get_return_s64", morvexhook_get_return_s64},
        {"morvexhook_get_return_u64", morvexhook_get_return_u64},
        {"morvexhook_get_return_float", morvexhook_get_return_float},
        {"morvexhook_get_return_double", morvexhook_get_return_double},
    };
    for (const auto& [name, function] : exports) {
        overlays::register_base_export(name, function);
    }
}

// The 32-bit results are sign-extended whatever their C type, as the MIPS
// registers hold every 32-bit value.
void morvexhook_get_return_s32(uint8_t*, morvex_context* ctx) { return_r2(ctx, s32_of); }
void morvexhook_get_return_u32(uint8_t*, morvex_context* ctx) { return_r2(ctx, s32_of); }
void morvexhook_get_return_ptr(uint8_t*, morvex_context* ctx) { return_r2(ctx, s32_of); }
void morvexhook_get_return_s16(uint8_t*, morvex_context* ctx) { return_r2(ctx, s16_of); }
void morvexhook_get_return_u16(uint8_t*, morvex_context* ctx) { return_r2(ctx, u16_of); }
void morvexhook_get_return_s8(uint8_t*, morvex_context* ctx) { return_r2(ctx, s8_of); }
void morvexhook_get_return_u8(uint8_t*, morvex_context* ctx) { return_r2(ctx, u8_of); }
void morvexhook_get_return_s64(uint8_t*, morvex_context* ctx) { return_r2_r3(ctx, s32_of); }
void morvexhook_get_return_u64(uint8_t*, morvex_context* ctx) { return_r2_r3(ctx, s32_of); }

void morvexhook_get_return_float(uint8_t*, morvex_context* ctx) {
    if (const morvex_context* saved = innermost_saved()) {
        ctx->f0.u32l = saved->f0.u32l;
    }
}

void morvexhook_get_return_double(uint8_t*, morvex_context* ctx) {
    if (const morvex_context* saved = innermost_saved()) {
        ctx->f0.u32l = saved->f0.u32l;
        f1_word(*ctx) = f1_word(*saved);
    }
}

} // namespace morvex::mods
