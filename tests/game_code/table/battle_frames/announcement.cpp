/*
 * Names a battle announcement's message by the asset table file its model was loaded from: the
 * round's call, the winner's message, or no message with colour 0 and the file's name (or "no
 * file") in its text. file_at walks the table's fixed-size entries for the one whose data pointer
 * matches, and announcement_of gets that pointer through the record's model template.
 */
#include "announcement.h"

#include "game_common/memory.h"
#include "game_models/memory_map.h"
#include "game_test/battle_hud.h"

namespace quellmar::test {

namespace {

namespace asset_entry = models::asset_entry;

// The name of the asset table's file whose data is at `data`; empty when
// none is.
std::string file_at(uint8_t* rdram, uint32_t data) {
    for (uint32_t entry = models::asset_table.address;
         entry + asset_entry::size <= models::asset_table.address + models::asset_table.size;
         entry += asset_entry::size) {
        // A data address of 0 matches no entry, so an asset pointer of 0 gives an empty name.
        if (data == 0 || read(rdram, entry, asset_entry::data) != data) continue;
        std::string name;
        for (uint32_t i = 0; i < asset_entry::name.size; i++) {
            // The name ends at its first zero byte, or after name.size bytes when it has none.
            const char c = static_cast<char>(read_u8(rdram, entry + asset_entry::name.offset + i));
            if (c == 0) break;
            name += c;
        }
        return name;
    }
    return {};
}

} // namespace

Announcement announcement_of(uint8_t* rdram, uint32_t record) {
    const uint32_t model = read(rdram, record, models::model_record::model_template_ptr);
    const std::string file = model != 0 ? file_at(rdram, read(rdram, model, models::model_template::asset)) : "";
    if (file == call_model_file) return {"the round's call", call_colour};
    if (file == win_model_file) return {"the winner's message", win_colour};
    return {"an announcement of no message (" + (file.empty() ? std::string("no file") : file) + ")", 0};
}

} // namespace quellmar::test
