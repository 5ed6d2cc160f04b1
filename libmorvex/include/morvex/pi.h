#pragma once
// The SDK's peripheral-interface (PI) routines in translated form. Every
// transfer is done at once on the calling game thread as a byte copy between
// the cartridge ROM (or the save buffer for the SRAM region) and RDRAM, and its
// completion is posted to the game's queue as a PI external message.

#include <cstdint>

#include "morvex_abi/context.h"

namespace morvex {
// Fixed PI handle records just above the game's 8 MiB.
inline constexpr uint32_t cart_handle_address = 0x80800000u;
inline constexpr uint32_t drive_handle_address = 0x8080005Cu;
} // namespace morvex

extern "C" {
void osCartRomInit_morvex(uint8_t* rdram, morvex_context* ctx);
void osDriveRomInit_morvex(uint8_t* rdram, morvex_context* ctx);
void osCreatePiManager_morvex(uint8_t* rdram, morvex_context* ctx);
void __osPiGetAccess_morvex(uint8_t* rdram, morvex_context* ctx);
void __osPiRelAccess_morvex(uint8_t* rdram, morvex_context* ctx);
void osPiStartDma_morvex(uint8_t* rdram, morvex_context* ctx);
void osEPiStartDma_morvex(uint8_t* rdram, morvex_context* ctx);
void osEPiReadIo_morvex(uint8_t* rdram, morvex_context* ctx);
void osPiGetStatus_morvex(uint8_t* rdram, morvex_context* ctx);
void osPiRawStartDma_morvex(uint8_t* rdram, morvex_context* ctx);
void osEPiRawStartDma_morvex(uint8_t* rdram, morvex_context* ctx);
}
