// Delivery of queued mod UI callbacks on a game thread: each entry becomes a
// 16-byte event record in guest memory and a call of the mod's function with
// its element's context open.
#include "morvexui/ui_api.h"

#include "ui_api_guest.h"

#include "morvexui/ui_context.h"
#include "morvexui/ui_event.h"

#include "morvex/overlays.h"
#include "morvex_abi/guest_memory.h"

#include <bit>

namespace morvexui {

namespace {

constexpr uint32_t record_size = 16;

uint32_t float_bits(float value) { return std::bit_cast<uint32_t>(value); }

// The guest stack below the drain's caller holds the record at S and the
// called functions' argument save area at S - 16.
bool stack_usable(uint32_t stack_pointer) { return guest::range_valid(stack_pointer - record_size, 2 * record_size); }

MorvexuiEventData read_record(uint8_t* rdram, uint32_t address) {
    return {morvex::read_u32(rdram, address), morvex::read_u32(rdram, address + 4),
            morvex::read_u32(rdram, address + 8), morvex::read_u32(rdram, address + 12)};
}

void write_record(uint8_t* rdram, uint32_t address, const MorvexuiEventData& record) {
    morvex::write_u32(rdram, address, record.type);
    morvex::write_u32(rdram, address + 4, record.x_or_flag);
    morvex::write_u32(rdram, address + 8, record.y);
    morvex::write_u32(rdram, address + 12, record.phase);
}

} // namespace

bool convert_event(const Event& event, MorvexuiEventData& out) {
    out.type = uint32_t(event.type);
    out.x_or_flag = 0;
    out.y = 0;
    const auto flag = [&](bool active) { out.x_or_flag = active ? 1 : 0; };
    switch (event.type) {
    case EventType::Click: {
        const EventClick& click = std::get<EventClick>(event.variant);
        out.x_or_flag = float_bits(click.x);
        out.y = float_bits(click.y);
        return true;
    }
    case EventType::Drag: {
        const EventDrag& drag = std::get<EventDrag>(event.variant);
        out.phase = uint32_t(drag.phase);
        out.x_or_flag = float_bits(drag.x);
        out.y = float_bits(drag.y);
        return true;
    }
    case EventType::Focus: flag(std::get<EventFocus>(event.variant).active); return true;
    case EventType::Hover: flag(std::get<EventHover>(event.variant).active); return true;
    case EventType::Enable: flag(std::get<EventEnable>(event.variant).active); return true;
    case EventType::Update: return true;
    default: return false;
    }
}

void run_ui_callbacks_at_frame(uint8_t* rdram, morvex_context* ctx) {
    // Whatever the mods' callbacks leave in the registers, the game carries on
    // from the state it was in.
    const morvex_context saved = *ctx;
    // The game's code around the frame point keeps no argument save area at its
    // stack pointer, so the drain's record goes into the free stack below it.
    ctx->r29 = morvex::sign_extend_32(uint32_t(ctx->r29) - record_size);
    morvex_run_ui_callbacks(rdram, ctx);
    *ctx = saved;
}

} // namespace morvexui

using namespace morvexui;

extern "C" void morvex_run_ui_callbacks(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t stack_pointer = uint32_t(ctx->r29);
    if (!stack_usable(stack_pointer)) return;
    ctx->r29 = morvex::sign_extend_32(stack_pointer - record_size);
    // Only what was queued when the drain began: entries the callbacks cause
    // themselves wait for the next frame, so one drain always ends.
    for (size_t left = queued_ui_callback_count(); left > 0; --left) {
        QueuedCallback entry;
        if (!try_dequeue_ui_callback(entry)) break;
        MorvexuiEventData record = read_record(rdram, stack_pointer);
        if (!convert_event(entry.event, record)) continue;
        write_record(rdram, stack_pointer, record);
        entry.callback.context.open();
        ctx->r4 = morvex::sign_extend_32(entry.resource.slot_id);
        ctx->r5 = morvex::sign_extend_32(stack_pointer);
        ctx->r6 = morvex::sign_extend_32(entry.callback.userdata);
        get_function(int32_t(entry.callback.function))(rdram, ctx);
        entry.callback.context.close();
    }
    ctx->r29 = morvex::sign_extend_32(stack_pointer);
}
