/*
 * Texture pack requests from any thread become actions on a lock-free queue. The Gfx Thread drains
 * them into caller-owned TexturePackSets and gets back the ordered list of pack files. A pack is
 * active when it is enabled and not secondary-disabled. enable_texture_pack also reads the mod's
 * special config option to queue the matching secondary action.
 */
#include "pellnor/texture_pack_actions.h"

#include <concurrentqueue/concurrentqueue.h>

#include <algorithm>

#include "morvex_mods/mod_context.h"
#include "morvex_mods/mod_handle.h"
#include "morvex_mods/mod_system.h"
#include "morvexui/ui_state.h"

namespace pellnor::renderer {

namespace {

// Made before main and kept until the process ends. Producers: any thread;
// consumer: the Gfx Thread.
moodycamel::ConcurrentQueue<TexturePackAction> texture_pack_action_queue(1024);

// Uses enqueue rather than try_enqueue, so the queue grows past its initial 1024 rather than
// refusing an action.
void enqueue(TexturePackAction action) { texture_pack_action_queue.enqueue(std::move(action)); }

// Because both sides are sets, repeated enable or disable actions leave the same state. An update
// action changes nothing here, yet drain still counts it as a change.
struct ApplyAction {
    TexturePackSets& sets;
    void operator()(TexturePackEnableAction& action) const { sets.enabled.insert(std::move(action.mod_id)); }
    void operator()(TexturePackDisableAction& action) const { sets.enabled.erase(action.mod_id); }
    void operator()(TexturePackSecondaryEnableAction& action) const {
        sets.secondary_disabled.erase(action.mod_id);
    }
    void operator()(TexturePackSecondaryDisableAction& action) const {
        sets.secondary_disabled.insert(std::move(action.mod_id));
    }
    void operator()(TexturePackUpdateAction&) const {}
};

// Both the type tag and the held variant must say enum, and it must have exactly two entries.
bool is_two_value_enum(const morvex::mods::ConfigOption& option) {
    const auto* values = std::get_if<morvex::mods::ConfigOptionEnum>(&option.variant);
    return option.type == morvex::mods::ConfigOptionType::Enum && values != nullptr && values->options.size() == 2;
}

} // namespace

void enable_texture_pack(const morvex::mods::ModContext& context, const morvex::mods::ModHandle& mod) {
    const std::string& mod_id = mod.manifest.mod_id;
    // The primary enable is queued whatever the config holds. The secondary action follows only
    // when the option below checks out.
    enqueue(TexturePackEnableAction{mod_id});
    const morvex::mods::ConfigSchema& schema = context.get_mod_config_schema(mod_id);
    const auto found = schema.options_by_id.find(special_option_texture_pack_enabled);
    // The index is bounds-checked against the options vector. When the option is absent or
    // invalid, no secondary action is queued, so an earlier secondary_disabled entry stays as it
    // was.
    if (found == schema.options_by_id.end() || found->second >= schema.options.size()) return;
    const morvex::mods::ConfigOption& option = schema.options[found->second];
    if (option.id != special_option_texture_pack_enabled || !is_two_value_enum(option)) return;
    const morvex::mods::ConfigValue value = context.get_mod_config_value(mod_id, special_option_texture_pack_enabled);
    const uint32_t* index = std::get_if<uint32_t>(&value);
    // Index 1 enables the pack. Index 0, or a value that is not a uint32_t, disables it.
    if (index != nullptr && *index != 0) {
        secondary_enable_texture_pack(mod_id);
    } else {
        secondary_disable_texture_pack(mod_id);
    }
}

// Only the enabled set changes, so a later enable finds the pack's secondary state unchanged.
void disable_texture_pack(const morvex::mods::ModHandle& mod) {
    enqueue(TexturePackDisableAction{mod.manifest.mod_id});
}

// Forces the next drain to rebuild and return the path list even though the sets stay the same.
void trigger_texture_pack_update() { enqueue(TexturePackUpdateAction{}); }

void secondary_enable_texture_pack(const std::string& mod_id) { enqueue(TexturePackSecondaryEnableAction{mod_id}); }

void secondary_disable_texture_pack(const std::string& mod_id) {
    enqueue(TexturePackSecondaryDisableAction{mod_id});
}

// True only for the special id with a two-value enum. The message boxes appear only when
// show_errors is set.
bool is_texture_pack_enable_config_option(const morvex::mods::ConfigOption& option, bool show_errors) {
    if (option.id != special_option_texture_pack_enabled) return false;
    const std::string start =
        "Mod has the special config option id for enabling an HD texture pack (\"" + option.id + "\"), but ";
    if (option.type != morvex::mods::ConfigOptionType::Enum) {
        if (show_errors) morvexui::message_box((start + "the config option is not an enum.").c_str());
        return false;
    }
    if (!is_two_value_enum(option)) {
        if (show_errors) morvexui::message_box((start + "the config option doesn't have exactly 2 values.").c_str());
        return false;
    }
    return true;
}

TexturePackSets::TexturePackSets() {
    enabled.max_load_factor(1.0f);
    secondary_disabled.max_load_factor(1.0f);
}

// Binds the order and filename lookups to the mod system's functions.
ModOrderQueries ModOrderQueries::mod_system() {
    ModOrderQueries queries;
    queries.order_index = [](const std::string& mod_id) { return morvex::mods::get_mod_order_index(mod_id); };
    queries.filename = [](const std::string& mod_id) { return morvex::mods::get_mod_filename(mod_id); };
    return queries;
}

// Returns nullopt when nothing was dequeued, so the caller keeps its previous list. Otherwise it
// returns the full list, rebuilt from the sets.
std::optional<std::vector<std::filesystem::path>> drain_texture_pack_actions(TexturePackSets& sets,
                                                                           const ModOrderQueries& queries) {
    bool changed = false;
    TexturePackAction action;
    // Every action waiting in the queue is applied before the list is built.
    while (texture_pack_action_queue.try_dequeue(action)) {
        std::visit(ApplyAction{sets}, action);
        changed = true;
    }
    if (!changed) return std::nullopt;

    struct Pack {
        size_t order;
        std::string mod_id;
    };
    std::vector<Pack> packs;
    for (const std::string& mod_id : sets.enabled) {
        if (!sets.secondary_disabled.contains(mod_id)) packs.push_back({queries.order_index(mod_id), mod_id});
    }
    // The mod latest in the load order first; an id the mod system no longer
    // knows (the largest index) before all.
    std::stable_sort(packs.begin(), packs.end(), [](const Pack& a, const Pack& b) { return a.order > b.order; });
    std::vector<std::filesystem::path> paths;
    for (const Pack& pack : packs) paths.emplace_back(queries.filename(pack.mod_id));
    return paths;
}

} // namespace pellnor::renderer
