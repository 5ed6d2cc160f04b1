/*
 * Hands the game's overlay tables, patch binary with its sections, base exports, event names and
 * manual patch symbols to the overlay layer.
 */
#include "pellnor/registration.h"

#include "game_table/game_table.h"
#include "morvex/base_exports.h"
#include "morvex/overlays.h"
#include "quellmar/patches.h"

namespace pellnor {

void register_overlays() {
    morvex::overlays::register_overlays(quellmar::code::section_table_data, quellmar::code::overlays_by_index);
}

void register_patches() {
    namespace patches = quellmar::patches;
    morvex::overlays::register_patches(patches::kq_patches_bin, patches::kq_patches_bin_size, patches::section_table,
                                       patches::num_sections);
    morvex::overlays::register_base_exports(patches::export_table);
    morvex::overlays::register_base_events(patches::event_names);
    // The manual symbol table has no count passed with it; its end is marked by a final {0,
    // nullptr} row.
    morvex::overlays::register_manual_patch_symbols(manual_patch_symbols);
}

} // namespace pellnor
