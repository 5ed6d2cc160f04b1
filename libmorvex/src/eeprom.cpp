#include "morvex/save_memory.h"
#include "morvex/save_routines.h"
#include "morvex/sdk_arguments.h"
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

uint32_t block_offset(const morvex_context* ctx) { return (arg_a1(ctx) & 0xFF) * eeprom_block_size; }

} // namespace
} // namespace morvex

using namespace morvex;

extern "C" {

void osEepromProbe_morvex(uint8_t*, morvex_context* ctx) {
    switch (get_save_type()) {
    case SaveType::Eep4k: set_return(ctx, 1); break;
    case SaveType::Eep16k:
    case SaveType::AllowAll: set_return(ctx, 2); break;
    default: set_return(ctx, 0); break;
    }
}

void osEepromRead_morvex(uint8_t* rdram, morvex_context* ctx) {
    require_eeprom();
    bool done = save_read(rdram, static_cast<int32_t>(arg_a2(ctx)), block_offset(ctx), eeprom_block_size);
    set_return(ctx, done ? 0 : -1);
}

void osEepromLongRead_morvex(uint8_t* rdram, morvex_context* ctx) {
    require_eeprom();
    bool done = save_read(rdram, static_cast<int32_t>(arg_a2(ctx)), block_offset(ctx), arg_a3(ctx));
    set_return(ctx, done ? 0 : -1);
}

void osEepromWrite_morvex(uint8_t* rdram, morvex_context* ctx) {
    require_eeprom();
    bool done = save_write(rdram, static_cast<int32_t>(arg_a2(ctx)), block_offset(ctx), eeprom_block_size);
    set_return(ctx, done ? 0 : -1);
}

void osEepromLongWrite_morvex(uint8_t* rdram, morvex_context* ctx) {
    require_eeprom();
    bool done = save_write(rdram, static_cast<int32_t>(arg_a2(ctx)), block_offset(ctx), arg_a3(ctx));
    set_return(ctx, done ? 0 : -1);
}

} // extern "C"
