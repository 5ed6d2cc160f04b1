// _VirtualToPhysicalTask: a copy of an RSP task with its addresses made
// physical, as the RSP sees memory.

#include "game_common/call.h"
#include "game_sdk/functions.h"
#include "game_sdk/memory_map.h"
#include "tessavarine/sdk_entry_points.h"

using namespace quellmar;

extern "C" void _VirtualToPhysicalTask(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t task = a0(ctx);
    const uint32_t copy = sdk::task_copy.address;
    call_game(rdram, ctx, _bcopy, task, copy, sdk::os_task::size);
    // The SDK converts output_buff_size too: it holds the address the RSP writes
    // the output length to.
    for (Field<uint32_t> field :
         {sdk::os_task::ucode, sdk::os_task::ucode_data, sdk::os_task::dram_stack, sdk::os_task::output_buff,
          sdk::os_task::output_buff_size, sdk::os_task::data_ptr, sdk::os_task::yield_data_ptr}) {
        const uint32_t address = read(rdram, copy, field);
        if (address != 0) {
            write(rdram, copy, field, call_game(rdram, ctx, osVirtualToPhysical_morvex, address));
        }
    }
    return_u32(ctx, copy);
}
