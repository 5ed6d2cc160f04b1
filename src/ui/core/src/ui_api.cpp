/*
 * Registers every UI export with the base export registry, one table at a time. The set-text table
 * is registered between the two style tables, and the image exports are registered last.
 */
#include "morvexui/ui_api.h"

#include "ui_api_tables.h"

#include "morvexui/ui_api_images.h"

#include "morvex/base_exports.h"

namespace morvexui {

namespace {

void register_table(std::span<const UiExport> table) {
    for (const UiExport& entry : table) morvex::overlays::register_ext_base_export(entry.name, entry.function);
}

} // namespace

void register_ui_exports() {
    register_table(context_exports());
    register_table(style_exports_before_text());
    register_table(set_text_export());
    register_table(style_exports_after_text());
    register_table(element_exports());
    register_ui_image_exports();
}

} // namespace morvexui
