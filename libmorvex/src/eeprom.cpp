/*
 * Implements the EEPROM save calls for translated games on top of the shared save memory routines.
 * Each call turns the guest's block number into a byte offset and reports 0 on success or -1 on
 * failure. Any read or write first ends the process if the configured save type does not allow
 * EEPROM.
 */
#include "morvex/save_memory.h"
#include "morvex/save_routines.h"
#include "morvex_abi/o32.h"
#include "tessavarine/error_handling.h"

namespace morvex {
namespace {

constexpr uint32_t eeprom_block_size = 8;

void require_eeprom() {
    if (!eeprom_allowed()) {
        tessavarine::error_handling::message_box("Attempted to use EEPROM saving with other save type");
        tessavarine::error_handling::quick_exit(__FILE__, __LINE__, __func__, 1);
    }
}

// Only the low byte of the block number is used. Blocks are 8 bytes, so block 3 starts at byte 24.
uint32_t block_offset(const morvex_context* ctx) { return (a1(ctx) & 0xFF) * eeprom_block_size; }

} // namespace
} // namespace morvex

using namespace morvex;

extern "C" {

// Returns 1 for a 4k EEPROM, 2 for 16k or when every save type is allowed, and 0 otherwise.
void osEepromProbe_morvex(uint8_t*, morvex_context* ctx) {
    switch (get_save_type()) {
    case SaveType::Eep4k: return_s32(ctx, 1); break;
    case SaveType::Eep16k:
    case SaveType::AllowAll: return_s32(ctx, 2); break;
    default: return_s32(ctx, 0); break;
    }
}

void osEepromRead_morvex(uint8_t* rdram, morvex_context* ctx) {
    require_eeprom();
    bool done = save_read(rdram, static_cast<int32_t>(a2(ctx)), block_offset(ctx), eeprom_block_size);
    return_s32(ctx, done ? 0 : -1);
}

void osEepromLongRead_morvex(uint8_t* rdram, morvex_context* ctx) {
    require_eeprom();
    // The long forms take their byte count from a3 instead of a single block.
    bool done = save_read(rdram, static_cast<int32_t>(a2(ctx)), block_offset(ctx), a3(ctx));
    return_s32(ctx, done ? 0 : -1);
}

void osEepromWrite_morvex(uint8_t* rdram, morvex_context* ctx) {
    require_eeprom();
    bool done = save_write(rdram, static_cast<int32_t>(a2(ctx)), block_offset(ctx), eeprom_block_size);
    return_s32(ctx, done ? 0 : -1);
}

void osEepromLongWrite_morvex(uint8_t* rdram, morvex_context* ctx) {
    require_eeprom();
    bool done = save_write(rdram, static_cast<int32_t>(a2(ctx)), block_offset(ctx), a3(ctx));
    return_s32(ctx, done ? 0 : -1);
}

} // extern "C"
