#pragma once
// The SDK's EEPROM and FlashRAM routines in translated form. Every routine but
// the probe ends the process (message box, then exit status 1) when the game's
// save type does not allow its kind of memory. Blocks, pages and lengths that
// reach outside the save buffer are refused with v0 = -1.

#include <cstdint>

#include "morvex_abi/context.h"

namespace morvex {
inline constexpr uint32_t flashram_handle_address = 0x808000B8u;
inline constexpr uint32_t flashram_page_size = 128;
} // namespace morvex

extern "C" {
void osEepromProbe_morvex(uint8_t* rdram, morvex_context* ctx);
void osEepromRead_morvex(uint8_t* rdram, morvex_context* ctx);
void osEepromLongRead_morvex(uint8_t* rdram, morvex_context* ctx);
void osEepromWrite_morvex(uint8_t* rdram, morvex_context* ctx);
void osEepromLongWrite_morvex(uint8_t* rdram, morvex_context* ctx);

void osFlashInit_morvex(uint8_t* rdram, morvex_context* ctx);
void osFlashReadStatus_morvex(uint8_t* rdram, morvex_context* ctx);
void osFlashReadId_morvex(uint8_t* rdram, morvex_context* ctx);
void osFlashClearStatus_morvex(uint8_t* rdram, morvex_context* ctx);
void osFlashChange_morvex(uint8_t* rdram, morvex_context* ctx);
void osFlashAllErase_morvex(uint8_t* rdram, morvex_context* ctx);
void osFlashAllEraseThrough_morvex(uint8_t* rdram, morvex_context* ctx);
void osFlashSectorErase_morvex(uint8_t* rdram, morvex_context* ctx);
void osFlashSectorEraseThrough_morvex(uint8_t* rdram, morvex_context* ctx);
void osFlashCheckEraseEnd_morvex(uint8_t* rdram, morvex_context* ctx);
void osFlashWriteBuffer_morvex(uint8_t* rdram, morvex_context* ctx);
void osFlashWriteArray_morvex(uint8_t* rdram, morvex_context* ctx);
void osFlashReadArray_morvex(uint8_t* rdram, morvex_context* ctx);
}
