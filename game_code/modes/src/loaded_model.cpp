// Built models looked up by name in the asset table, and model instances made
// from them.

#include "mode_records.h"

namespace quellmar::modes {

uint32_t loaded_model(uint8_t* rdram, morvex_context* ctx, uint32_t name, uint32_t tag) {
    const int32_t index = static_cast<int32_t>(call_game(rdram, ctx, asset_find, name, tag));
    if (index < 0) {
        return 0;
    }
    const uint32_t entry = models::asset_table.address + models::asset_entry::size * static_cast<uint32_t>(index);
    return read(rdram, entry, models::asset_entry::data2);
}

uint32_t create_named_model(uint8_t* rdram, morvex_context* ctx, uint32_t position, uint32_t task, uint32_t name,
                            uint32_t tag) {
    const uint32_t model = loaded_model(rdram, ctx, name, tag);
    if (model == 0) {
        return 0;
    }
    return call_game(rdram, ctx, create_model_instance, position, worker_priority, task, model);
}

} // namespace quellmar::modes
