/*
 * Applies the saved configuration to the opened mods and then keeps enablement and order in step
 * with the user's changes. Enabling a mod also marks its required dependencies, followed
 * transitively, as auto-enabled. Disabling a mod recomputes that set from the mods still enabled.
 * Enable and disable callbacks of the content types run only while mods are loaded, whereas
 * reorder callbacks run on every reorder. User-driven changes queue a save of the configuration.
 */
#include <algorithm>
#include <numeric>

#include "morvex_mods/mod_context.h"

namespace morvex::mods {

// Mods absent from the saved order keep their opening index as sort key, and listed mods get count
// plus their saved position. Unlisted mods therefore come first in opening order, followed by the
// listed ones in saved order. With mods A, B, C and a saved order [C, A], the keys are A=4, B=1
// and C=3, giving the order B, C, A. All keys are distinct, so the unstable sort still gives one
// result.
void ModContext::load_mods_config() {
    std::unordered_set<std::string> saved_enabled;
    std::vector<std::string> saved_order;
    parse_mods_config(mods_config_path_, saved_enabled, saved_order);

    const size_t count = opened_mods_.size();
    std::vector<size_t> sort_key(count);
    std::vector<bool> configured(count, false);
    std::iota(sort_key.begin(), sort_key.end(), size_t{0});
    for (size_t position = 0; position < saved_order.size(); position++) {
        if (auto found = opened_mods_by_id_.find(saved_order[position]); found != opened_mods_by_id_.end()) {
            sort_key[found->second] = count + position;
            configured[found->second] = true;
        }
    }
    {
        std::lock_guard lock(opened_mods_mutex_);
        opened_mods_order_.resize(count);
        std::iota(opened_mods_order_.begin(), opened_mods_order_.end(), size_t{0});
        std::sort(opened_mods_order_.begin(), opened_mods_order_.end(),
                  [&](size_t a, size_t b) { return sort_key[a] < sort_key[b]; });
        rebuild_mod_order_lookup();
    }
    for (size_t mod_index = 0; mod_index < count; mod_index++) {
        const ModManifest& manifest = opened_mods_[mod_index].manifest;
        // A mod the saved order names follows only the saved enabled set; enabled_by_default
        // applies only to mods the configuration never listed. No save is queued, since this only
        // reproduces the stored state.
        if ((!configured[mod_index] && manifest.enabled_by_default) || saved_enabled.contains(manifest.mod_id)) {
            enable_mod(manifest.mod_id, true, false);
        }
    }
}

// Collects the non-optional dependencies reachable from ids; a starting id is included only if
// another mod requires it. Unknown ids are skipped, and a dependency is pushed only when first
// inserted, so dependency cycles terminate.
std::unordered_set<std::string> ModContext::required_dependencies_of(const std::vector<std::string>& ids) const {
    std::unordered_set<std::string> found;
    std::vector<std::string> stack = ids;
    while (!stack.empty()) {
        const std::string id = std::move(stack.back());
        stack.pop_back();
        const ModHandle* mod = find_mod(id);
        if (mod == nullptr) {
            continue;
        }
        for (const Dependency& dependency : mod->manifest.dependencies) {
            if (!dependency.optional && found.insert(dependency.mod_id).second) {
                stack.push_back(dependency.mod_id);
            }
        }
    }
    return found;
}

void ModContext::call_content_callbacks(const ModHandle& mod, bool enabled) {
    for (ModContentTypeId id : mod.content_types) {
        const ModContentType& type = content_types_[id.value];
        if (auto callback = enabled ? type.on_enabled : type.on_disabled) {
            callback(*this, mod);
        }
    }
}

void ModContext::enable_mod(const std::string& mod_id, bool enabled, bool trigger_save) {
    {
        std::lock_guard lock(opened_mods_mutex_);
        auto found = opened_mods_by_id_.find(mod_id);
        if (found == opened_mods_by_id_.end()) {
            return;
        }
        const ModHandle& mod = opened_mods_[found->second];
        const bool game_running = mods_loaded();
        // While mods are loaded, only a mod that is runtime toggleable and belongs to the loaded
        // game may change. Otherwise the call does nothing and queues no save.
        if (game_running &&
            !(mod.runtime_toggleable && std::ranges::find(mod.game_indices, loaded_game_index_) != mod.game_indices.end())) {
            return;
        }
        // Before loading, only the enabled and auto-enabled sets change; callbacks need a running
        // game.
        auto content_callbacks_of = [&](const std::string& id, bool on) {
            if (const ModHandle* other = find_mod(id); other != nullptr && game_running) {
                call_content_callbacks(*other, on);
            }
        };

        if (enabled) {
            // Only a newly enabled mod fires callbacks, once for itself and once for each
            // dependency not already auto-enabled.
            if (enabled_mods_.insert(mod_id).second) {
                content_callbacks_of(mod_id, true);
                for (const std::string& dependency : required_dependencies_of({mod_id})) {
                    if (auto_enabled_mods_.insert(dependency).second) {
                        content_callbacks_of(dependency, true);
                    }
                }
            }
        } else if (enabled_mods_.erase(mod_id) != 0) {
            content_callbacks_of(mod_id, false);
            // Auto-enabled mods that no remaining enabled mod still requires get their disable
            // callbacks, and replacing the set then drops them.
            std::unordered_set<std::string> still_needed =
                required_dependencies_of(std::vector<std::string>(enabled_mods_.begin(), enabled_mods_.end()));
            for (const std::string& dependency : auto_enabled_mods_) {
                if (!still_needed.contains(dependency)) {
                    content_callbacks_of(dependency, false);
                }
            }
            auto_enabled_mods_ = std::move(still_needed);
        }
    }
    // The save is queued only after the lock is released.
    if (trigger_save) {
        queue_settings(ModConfigQueueSave{});
    }
}

// An unknown mod id, or a mod not belonging to the game, leaves the order unchanged and queues no
// save.
void ModContext::set_mod_index(const std::string& mod_game_id, const std::string& mod_id, size_t index) {
    {
        std::lock_guard lock(opened_mods_mutex_);
        auto game = mod_game_ids_.find(mod_game_id);
        const size_t game_index = game == mod_game_ids_.end() ? no_index : game->second;
        auto found = opened_mods_by_id_.find(mod_id);
        if (found == opened_mods_by_id_.end()) {
            return;
        }
        const size_t moved = found->second;
        auto of_game = [&](size_t mod_index) {
            const std::vector<size_t>& games = opened_mods_[mod_index].game_indices;
            return mod_game_id.empty() || std::ranges::find(games, game_index) != games.end();
        };
        if (!of_game(moved)) {
            return;
        }
        // The mod ends at `index` among the game's other mods; mods of other
        // games keep their places.
        std::vector<size_t> order;
        order.reserve(opened_mods_order_.size());
        size_t seen = 0;
        bool inserted = false;
        // Take order [A, X, B, C], where X belongs to another game, and move C to index 1. A is
        // pushed and seen becomes 1, and X is kept in place. At B, seen equals 1, so C is pushed
        // first, giving [A, X, C, B]. An index past the game's other mods appends the moved mod at
        // the end.
        for (size_t mod_index : opened_mods_order_) {
            if (mod_index == moved) {
                continue;
            }
            if (of_game(mod_index)) {
                if (seen == index && !inserted) {
                    order.push_back(moved);
                    inserted = true;
                }
                seen++;
            }
            order.push_back(mod_index);
        }
        if (!inserted) {
            order.push_back(moved);
        }
        opened_mods_order_ = std::move(order);
        rebuild_mod_order_lookup();
        // Reorder callbacks run once per content type of the moved mod that has one, while the
        // lock is still held.
        for (ModContentTypeId id : opened_mods_[moved].content_types) {
            if (auto callback = content_types_[id.value].on_reordered) {
                callback(*this);
            }
        }
    }
    queue_settings(ModConfigQueueSave{});
}

bool ModContext::is_mod_enabled(const std::string& mod_id) const { return enabled_mods_.contains(mod_id); }

bool ModContext::is_mod_auto_enabled(const std::string& mod_id) const { return auto_enabled_mods_.contains(mod_id); }

} // namespace morvex::mods
