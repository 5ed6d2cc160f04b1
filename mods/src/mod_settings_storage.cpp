/*
 * Stores and reads each mod's configuration values under a mutex, and leaves the disk writes to a
 * background thread fed by the settings queue. A setter checks the value against the option's
 * declared type, stores it if it fits and queues a save request naming the mod; a getter falls
 * back to the schema default. The writer thread gathers requests into batches, copies the state it
 * needs under the locks, then writes the files with no lock held. A ModConfigQueueEnd item makes
 * the thread return.
 */
#include <map>
#include <set>

#include "morvex_mods/mod_context.h"

namespace morvex::mods {

void ModContext::queue_settings(ModConfigQueueItem item) {
    // Started by the first change rather than with the context, so programs and
    // tests that never change a setting run no writer thread.
    std::call_once(settings_thread_started_, [this] {
        mod_configuration_thread_ = std::make_unique<std::thread>([this] { dirty_mod_configuration_thread_process(); });
    });
    // call_once makes every concurrent caller wait until the start has finished, so the thread
    // exists before any item is pushed.
    mod_configuration_thread_queue_.push(std::move(item));
}

void ModContext::set_mod_config_value(size_t mod_index, const std::string& option_id, const ConfigValue& value) {
    // An unknown index stores nothing and queues nothing.
    if (mod_index >= opened_mods_.size()) {
        return;
    }
    ModHandle& mod = opened_mods_[mod_index];
    std::lock_guard lock(mod_config_storage_mutex_);
    const ConfigSchema& schema = mod.manifest.config_schema;
    // An option id missing from the schema stores nothing, yet a save is still queued below.
    if (auto option = schema.options_by_id.find(option_id); option != schema.options_by_id.end()) {
        const ConfigOption& declared = schema.options[option->second];
        bool fits = false;
        // Example: an Enum option with three choices accepts the uint32_t values 0, 1 or 2; a 3,
        // or a double, fails the check and leaves the stored value unchanged.
        switch (declared.type) {
        case ConfigOptionType::Enum: {
            const uint32_t* choice = std::get_if<uint32_t>(&value);
            fits = choice != nullptr && *choice < std::get<ConfigOptionEnum>(declared.variant).options.size();
            break;
        }
        case ConfigOptionType::Number: fits = std::holds_alternative<double>(value); break;
        case ConfigOptionType::String: fits = std::holds_alternative<std::string>(value); break;
        case ConfigOptionType::None: return; // takes no values: nothing to write either
        }
        if (fits) {
            mod.config_storage.value_map[option_id] = value;
        }
    }
    // Queued even when the value was rejected; the writer thread folds repeated requests for one
    // mod into a single write.
    queue_settings(ModConfigQueueSaveMod{mod.manifest.mod_id});
}

void ModContext::set_mod_config_value(const std::string& mod_id, const std::string& option_id,
                                      const ConfigValue& value) {
    if (auto found = opened_mods_by_id_.find(mod_id); found != opened_mods_by_id_.end()) {
        set_mod_config_value(found->second, option_id, value);
    }
}

ConfigValue ModContext::get_mod_config_value(size_t mod_index, const std::string& option_id) const {
    if (mod_index >= opened_mods_.size()) {
        return std::monostate{};
    }
    const ModHandle& mod = opened_mods_[mod_index];
    std::lock_guard lock(mod_config_storage_mutex_);
    // A stored value wins over the schema default; an option that is neither stored nor declared
    // gives monostate.
    if (auto stored = mod.config_storage.value_map.find(option_id); stored != mod.config_storage.value_map.end()) {
        return stored->second;
    }
    const ConfigSchema& schema = mod.manifest.config_schema;
    if (auto option = schema.options_by_id.find(option_id); option != schema.options_by_id.end()) {
        return default_config_value(schema.options[option->second]);
    }
    return std::monostate{};
}

ConfigValue ModContext::get_mod_config_value(const std::string& mod_id, const std::string& option_id) const {
    auto found = opened_mods_by_id_.find(mod_id);
    return found == opened_mods_by_id_.end() ? ConfigValue{} : get_mod_config_value(found->second, option_id);
}

namespace {

// What one mod's file is written from, copied under the locks.
struct ModFileCopy {
    ConfigStorage storage;
    ConfigSchema schema;
    Version version;
};

} // namespace

void ModContext::dirty_mod_configuration_thread_process() {
    for (;;) {
        ModConfigQueueItem item;
        // within_batch is false here, so with default_mod_config_wait this blocks until an item
        // arrives; the return value is ignored.
        settings_wait_(mod_configuration_thread_queue_, item, false);
        // A set drops duplicates: five save requests for mod a and one for mod b in a batch give
        // two writes.
        std::set<std::string> pending_mods;
        bool pending_list = false;
        // A batch lasts until a quiet period passes without a message; each
        // file is written once at its end however often it was asked for.
        for (bool more = true; more; more = settings_wait_(mod_configuration_thread_queue_, item, true)) {
            // Returns at once, even in the middle of a batch, so requests gathered in this batch
            // are not written.
            if (std::holds_alternative<ModConfigQueueEnd>(item)) {
                return;
            }
            // Any item that is neither an end nor a mod save marks the mods list file for saving.
            if (const auto* save_mod = std::get_if<ModConfigQueueSaveMod>(&item)) {
                pending_mods.insert(save_mod->mod_id);
            } else {
                pending_list = true;
            }
        }

        if (!pending_mods.empty()) {
            std::map<std::string, ModFileCopy> copies;
            std::filesystem::path folder;
            {
                // opened_mods_mutex_ is taken before mod_config_storage_mutex_, and both are held
                // only while copying, so setters are not kept waiting by the file writes below.
                std::lock_guard mods_lock(opened_mods_mutex_);
                folder = mod_config_directory_;
                for (const std::string& mod_id : pending_mods) {
                    auto found = opened_mods_by_id_.find(mod_id);
                    // A mod that is no longer opened is skipped.
                    if (found == opened_mods_by_id_.end()) {
                        continue;
                    }
                    const ModHandle& mod = opened_mods_[found->second];
                    std::lock_guard storage_lock(mod_config_storage_mutex_);
                    copies.emplace(mod_id,
                                   ModFileCopy{mod.config_storage, mod.manifest.config_schema, mod.manifest.version});
                }
            }
            for (const auto& [mod_id, copy] : copies) {
                // Each file is named after its mod id plus .json, inside the folder read under the
                // lock; the result of the save is ignored.
                save_mod_config_storage(folder / (mod_id + ".json"), mod_id, copy.version,
                                        copy.storage, copy.schema);
            }
        }
        if (pending_list) {
            std::unordered_set<std::string> enabled;
            std::vector<std::string> order;
            std::filesystem::path path;
            {
                std::lock_guard mods_lock(opened_mods_mutex_);
                path = mods_config_path_;
                enabled = enabled_mods_;
                // Turns the opened_mods_order_ indexes into mod ids, keeping their order.
                for (size_t mod_index : opened_mods_order_) {
                    order.push_back(opened_mods_[mod_index].manifest.mod_id);
                }
            }
            save_mods_config(path, enabled, order);
        }
    }
}

} // namespace morvex::mods
