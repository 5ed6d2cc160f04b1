#pragma once
// The option by which a mod's texture pack lets the user switch its
// high-resolution content: an Enum named "_morvex_texture_pack_enabled" with
// exactly two choices.
#include "morvex_mods/config_schema.h"

namespace pellnor::renderer {

inline constexpr const char* texture_pack_enable_option_id = "_morvex_texture_pack_enabled";

// True for that option. An option of that id with another type or another
// number of choices is false and, with show_errors, shown in a message box.
bool is_texture_pack_enable_config_option(const morvex::mods::ConfigOption& option, bool show_errors);

} // namespace pellnor::renderer
