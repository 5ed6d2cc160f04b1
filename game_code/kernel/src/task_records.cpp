// The microcode fields of the game's three graphics task records.

#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_sdk/memory_map.h"

using namespace quellmar;
using namespace quellmar::kernel;

namespace {

// Guest addresses of the microcode images; the boot size is the gap from the boot image to the
// list image, 0x80046560 - 0x80046490 = 0xD0, or 208 bytes.
constexpr uint32_t boot_microcode = 0x80046490u;
constexpr uint32_t boot_microcode_size = 0x80046560u - 0x80046490u;
constexpr uint32_t list_microcode = 0x80046560u;
constexpr uint32_t list_microcode_data = 0x80055860u;
constexpr uint32_t turbo3d_microcode = 0x80047990u;
constexpr uint32_t turbo3d_microcode_data = 0x80056060u;

void copy_words(uint8_t* rdram, uint32_t dst, uint32_t src, uint32_t bytes) {
    // Copies whole words, so a size that is not a multiple of 4 is rounded up.
    for (uint32_t offset = 0; offset < bytes; offset += 4) {
        write_u32(rdram, dst + offset, read_u32(rdram, src + offset));
    }
}

} // namespace

extern "C" void init_rsp_task_ucodes(uint8_t* rdram, morvex_context*) {
    write(rdram, task_a.address, sdk::os_task::ucode_boot, boot_microcode);
    write(rdram, task_a.address, sdk::os_task::ucode_boot_size, boot_microcode_size);
    write(rdram, task_a.address, sdk::os_task::ucode, list_microcode);
    write(rdram, task_a.address, sdk::os_task::ucode_data, list_microcode_data);

    // Task C starts as a word-for-word copy of task A, taking its boot microcode and every other
    // field, then gets the same list microcode.
    copy_words(rdram, task_c.address, task_a.address, sdk::os_task::size);
    write(rdram, task_c.address, sdk::os_task::ucode, list_microcode);
    write(rdram, task_c.address, sdk::os_task::ucode_data, list_microcode_data);

    // Task B shares the boot image but runs Turbo3D, whose list the scheduler rounds to 16-byte
    // entries.
    write(rdram, task_b.address, sdk::os_task::ucode_boot, boot_microcode);
    write(rdram, task_b.address, sdk::os_task::ucode_boot_size, boot_microcode_size);
    write(rdram, task_b.address, sdk::os_task::ucode, turbo3d_microcode);
    write(rdram, task_b.address, sdk::os_task::ucode_data, turbo3d_microcode_data);

    // With no tasks pending, sync_scheduler_tasks returns at once until a frame is submitted.
    write(rdram, pending_tasks, 0);
}
