#pragma once
// Texture packs carried by mods. The mod system (enable, disable, reorder) and
// the mod menu (a pack's own on/off switch) report changes on whatever thread
// they run; the renderer's texture cache belongs to the Gfx Thread. Every
// change becomes an action on one lock-free queue, which the renderer context
// drains at the start of each graphics task, handing the texture cache the
// new ordered list of packs when anything changed.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include "morvex_mods/config_schema.h"

namespace morvex::mods {
class ModContext;
struct ModHandle;
} // namespace morvex::mods

namespace pellnor::renderer {

// The option through which a texture-pack mod lets the user switch its
// textures on and off: an Enum with exactly two values, index 0 off, 1 on.
inline constexpr const char* special_option_texture_pack_enabled = "_morvex_texture_pack_enabled";

struct TexturePackEnableAction {
    std::string mod_id;
};
struct TexturePackDisableAction {
    std::string mod_id;
};
struct TexturePackSecondaryEnableAction {
    std::string mod_id;
};
struct TexturePackSecondaryDisableAction {
    std::string mod_id;
};
struct TexturePackUpdateAction {};

using TexturePackAction = std::variant<TexturePackEnableAction, TexturePackDisableAction,
                                       TexturePackSecondaryEnableAction, TexturePackSecondaryDisableAction,
                                       TexturePackUpdateAction>;

// Producers: any thread, never blocking.
// The content type's enable callback: an Enable action, then, when the mod has
// a valid pack switch, one secondary action from its stored value.
void enable_texture_pack(const morvex::mods::ModContext& context, const morvex::mods::ModHandle& mod);
void disable_texture_pack(const morvex::mods::ModHandle& mod);
// The content type's reorder callback.
void trigger_texture_pack_update();
// The mod menu's pack switch.
void secondary_enable_texture_pack(const std::string& mod_id);
void secondary_disable_texture_pack(const std::string& mod_id);
// Whether the option is a valid pack switch; with `show_errors` a misdeclared
// one is reported in a message box.
bool is_texture_pack_enable_config_option(const morvex::mods::ConfigOption& option, bool show_errors);

// The consumer's side: which packs are enabled and which are switched off.
// A pack is loaded when it is enabled and not switched off. Gfx Thread only.
struct TexturePackSets {
    std::unordered_set<std::string> enabled;
    std::unordered_set<std::string> secondary_disabled;
    TexturePackSets();
};

// What the consumer asks the mod system: a mod's place in the load order
// (the largest value for an unknown id) and its folder or archive.
struct ModOrderQueries {
    std::function<size_t(const std::string&)> order_index;
    std::function<std::string(const std::string&)> filename;
    // The mod system's own answers, each under its lock.
    static ModOrderQueries mod_system();
};

// Applies every queued action in order. Nothing queued: nullopt. Otherwise the
// paths of the packs to load, the mod latest in the load order first (empty:
// no pack at all).
std::optional<std::vector<std::filesystem::path>> drain_texture_pack_actions(TexturePackSets& sets,
                                                                           const ModOrderQueries& queries);

} // namespace pellnor::renderer
