#pragma once
// The UI exports in the order register_ui_exports registers them, split by
// the file that implements them. Each is an extended export: the mod loader's
// shim hands it the calling mod's index.
#include "ui_api_guest.h"

#include "morvex/base_exports.h"

#include <span>

namespace morvexui {

struct UiExport {
    const char* name;
    morvex::overlays::ext_export_func_t* function;
};

// The source file named in the exit line of every UI export's fatal error.
inline constexpr const char* ui_api_source = "src/ui/ui_api";

// A table row naming its export once: an export that takes its own locks, and
// one that runs exclusive of the frame.
template <guest::ExportName Name, auto Export>
inline constexpr UiExport own_locks_row{Name.name, guest::mod_export<Name, Export>};
template <guest::ExportName Name, auto Export>
inline constexpr UiExport exclusive_row{Name.name, guest::exclusive<Name, Export>};

// ui_api_contexts.cpp: contexts, then creating and destroying resources (0 to 16).
std::span<const UiExport> context_exports();
// ui_api_styles.cpp: the style setters before and after morvexui_set_text (17 to 75, 77 to 87).
std::span<const UiExport> style_exports_before_text();
std::span<const UiExport> style_exports_after_text();
// ui_api_elements.cpp: morvexui_set_text (76), then values, navigation and callbacks (88 to 97).
std::span<const UiExport> set_text_export();
std::span<const UiExport> element_exports();

} // namespace morvexui
