/*
 * Emulates the libultra parallel-interface calls. The init calls write a handle record into guest
 * memory and return its address. The DMA and I/O calls read their arguments from the context or
 * from guest structures, form a physical address, and pass it to dma, which routes by range.
 * Addresses below sram_base only draw a warning, the range up to cartridge_rom_base goes to save
 * memory, and addresses at or above it are read from the ROM, while writes there end the program.
 * Each DMA posts a PI completion message to the caller's queue; the manager and access calls do
 * nothing, and the raw DMA calls stop with a message.
 */
#include <cstdio>
#include <cstdlib>
#include <string>

#include "morvex/cartridge.h"
#include "morvex/pi.h"
#include "morvex/save_memory.h"
#include "morvex_abi/o32.h"
#include "morvex_abi/ultra.h"
#include "tessavarine/error_handling.h"
#include "tessavarine/message_queue.h"

namespace morvex {
namespace {

// OSPiHandle fields.
constexpr uint32_t handle_type = 0x4;
constexpr uint32_t handle_domain = 0x9;
constexpr uint32_t handle_base = 0xC;
// OSIoMesg fields.
constexpr uint32_t io_queue = 0x4;
constexpr uint32_t io_dram = 0x8;
constexpr uint32_t io_device = 0xC;
constexpr uint32_t io_size = 0x10;

// Only type, domain and base are written; the rest of the guest record is left as it was.
void write_handle(uint8_t* rdram, uint32_t handle, uint8_t type, uint32_t base) {
    write_u8(rdram, handle + handle_type, type);
    write_u8(rdram, handle + handle_domain, 0);
    write_u32(rdram, handle + handle_base, base);
}

// Ends the program with a message box unless SRAM saving is allowed.
void require_sram() {
    if (!sram_allowed()) {
        tessavarine::error_handling::message_box("Attempted to use SRAM saving with other save type");
        tessavarine::error_handling::quick_exit(__FILE__, __LINE__, __func__, 1);
    }
}

// Shows the explanation and exits, passing the stub's name where quick_exit takes a function name.
void stub_called(const char* name) {
    std::string text = std::string("Stub `") + name +
                       "` function called!\n"
                       "Most games do not call this function directly, which means the libultra function\n"
                       "that uses this function was not properly named.\n"
                       "Make sure every libultra function of the game has been identified; if they have, please "
                       "report this problem to the runtime's maintainers with the game and the steps to "
                       "reproduce it.\n"
                       "The application will close now, bye and good luck!";
    tessavarine::error_handling::message_box(text.c_str());
    tessavarine::error_handling::quick_exit(__FILE__, __LINE__, name, 1);
}

// Posts message 0 to the guest queue, tagged with the PI event source.
void post_completion(uint32_t queue) {
    tessavarine::enqueue_external_message_src(queue, 0, false, tessavarine::EventMessageSource::PI);
}

void copy_from_rom(uint8_t* rdram, uint32_t ram, uint32_t physical, uint32_t length) {
    std::span<const uint8_t> rom = get_rom();
    // Offset and remaining length are checked separately, so offset + length cannot overflow. The
    // check only warns; the read still goes on to do_rom_read.
    uint32_t offset = physical - cartridge_rom_base;
    if (offset >= rom.size() || length > rom.size() - offset) {
        std::fprintf(stderr, "[WARN] PI DMA read past the end of the ROM, phys address 0x%08X, length 0x%X\n", physical,
                     length);
    }
    do_rom_read(rdram, sign_extend_32(ram), physical, length);
}

void dma(uint8_t* rdram, uint32_t queue, uint32_t ram, uint32_t physical, uint32_t length, uint32_t direction) {
    // Any direction other than a read is handled as a write.
    if (direction != ultra::pi_read) {
        if (physical >= cartridge_rom_base) {
            tessavarine::error_handling::message_box("ROM DMA write unimplemented");
            tessavarine::error_handling::quick_exit(__FILE__, __LINE__, __func__, 1);
        }
        if (physical < sram_base) {
            std::fprintf(stderr, "[WARN] PI DMA write to unknown region, phys address 0x%08X\n", physical);
        } else {
            require_sram();
            // The save offset is the physical address minus sram_base.
            save_write(rdram, static_cast<int32_t>(ram), physical - sram_base, length);
        }
    } else {
        if (physical < sram_base) {
            std::fprintf(stderr, "[WARN] PI DMA read from unknown region, phys address 0x%08X\n", physical);
        } else if (physical < cartridge_rom_base) {
            require_sram();
            save_read(rdram, static_cast<int32_t>(ram), physical - sram_base, length);
        } else {
            copy_from_rom(rdram, ram, physical, length);
        }
    }
    // Posted even when nothing could move: a game waiting on the queue would
    // otherwise wait forever.
    post_completion(queue);
}

} // namespace
} // namespace morvex

using namespace morvex;

extern "C" {

void osCartRomInit_morvex(uint8_t* rdram, morvex_context* ctx) {
    write_handle(rdram, cart_handle_address, 0, 0xB0000000u);
    return_s32(ctx, static_cast<int32_t>(cart_handle_address));
}

void osDriveRomInit_morvex(uint8_t* rdram, morvex_context* ctx) {
    write_handle(rdram, drive_handle_address, 1, 0xA6000000u);
    return_s32(ctx, static_cast<int32_t>(drive_handle_address));
}

void osCreatePiManager_morvex(uint8_t*, morvex_context*) {}

void __osPiGetAccess_morvex(uint8_t*, morvex_context*) {}

void __osPiRelAccess_morvex(uint8_t*, morvex_context*) {}

void osPiStartDma_morvex(uint8_t* rdram, morvex_context* ctx) {
    uint32_t direction = a2(ctx);
    // The device offset in a3 keeps only its low 28 bits and is combined with cartridge_rom_base.
    uint32_t physical = cartridge_rom_base | (a3(ctx) & 0x0FFFFFFFu);
    // Arguments 4 to 6 lie beyond the register arguments and are fetched with arg_u32.
    uint32_t ram = arg_u32(rdram, ctx, 4);
    uint32_t length = arg_u32(rdram, ctx, 5);
    uint32_t queue = arg_u32(rdram, ctx, 6);
    dma(rdram, queue, ram, physical, length, direction);
    return_s32(ctx, 0);
}

void osEPiStartDma_morvex(uint8_t* rdram, morvex_context* ctx) {
    uint32_t handle = a0(ctx);
    uint32_t message = a1(ctx);
    uint32_t base = read_u32(rdram, handle + handle_base);
    uint32_t device = read_u32(rdram, message + io_device);
    // The handle base and device address are combined and the top three bits dropped: a base of
    // 0xB0000000 with device 0x1000 gives 0x10001000.
    uint32_t physical = (base | device) & 0x1FFFFFFFu;
    dma(rdram, read_u32(rdram, message + io_queue), read_u32(rdram, message + io_dram), physical,
        read_u32(rdram, message + io_size), a2(ctx));
    return_s32(ctx, 0);
}

void osEPiReadIo_morvex(uint8_t* rdram, morvex_context* ctx) {
    uint32_t base = read_u32(rdram, a0(ctx) + handle_base);
    uint32_t physical = (base | a1(ctx)) & 0x1FFFFFFFu;
    // Only ROM addresses are read, four bytes to the guest address in a2; any other address leaves
    // the destination alone, and 0 is returned either way.
    if (physical >= cartridge_rom_base) {
        do_rom_read(rdram, sign_extend_32(a2(ctx)), physical, 4);
    }
    return_s32(ctx, 0);
}

// Always reports status 0.
void osPiGetStatus_morvex(uint8_t*, morvex_context* ctx) { return_s32(ctx, 0); }

void osPiRawStartDma_morvex(uint8_t*, morvex_context*) { stub_called("osPiRawStartDma_morvex"); }

void osEPiRawStartDma_morvex(uint8_t*, morvex_context*) { stub_called("osEPiRawStartDma_morvex"); }

} // extern "C"
