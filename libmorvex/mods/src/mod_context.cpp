/*
 * Keeps the mod context's tables: content, container and game registrations filled at start-up,
 * and the opened mods with lookups by id and by file name plus the user's order. add_opened_mod
 * appends a handle and rebuilds the order lookup in the same locked step. close_mods empties all
 * of these, but is refused from set_loaded_mods until clear_loaded_mods. The queries give an empty
 * value for an unknown index or id. Option values come from the stored map under the
 * config-storage mutex, else from the schema's default.
 */
#include "morvex_mods/mod_context.h"

#include <cstdio>
#include <tuple>

namespace morvex::mods {

ModHandle::ModHandle(ModManifest&& manifest, ConfigStorage&& config_storage, std::vector<size_t>&& game_indices,
                     std::vector<ModContentTypeId>&& content_types, std::vector<char>&& thumbnail)
    : manifest(std::move(manifest)), config_storage(std::move(config_storage)),
      content_types(std::move(content_types)), thumbnail(std::move(thumbnail)),
      game_indices(std::move(game_indices)) {}

ModContext::ModContext() {
    // Ids 0 (code) and 1 (ROM patch): the loader refers to them by position.
    register_content_type(ModContentType{"mod_syms.bin"});
    register_content_type(ModContentType{"patch.bps"});
    // Stored under the key ".mvm"; the empty type list stands for every registered type.
    register_container_type("mvm", {}, true);
}

void ModContext::register_game(const std::string& mod_game_id) {
    // The size is read before the insert, so the first game gets 0, the second 1, and so on; a
    // repeated id inserts nothing and keeps its earlier index.
    mod_game_ids_.try_emplace(mod_game_id, mod_game_ids_.size());
}

void ModContext::register_embedded_mod(const std::string& mod_id, std::span<const uint8_t> bytes) {
    // The span holds only a pointer and a length, which is why the bytes must outlive the context;
    // a repeated id is ignored.
    embedded_mod_bytes_.try_emplace(mod_id, bytes);
}

ModContentTypeId ModContext::register_content_type(const ModContentType& type) {
    content_types_.push_back(type);
    // The id is the type's position, so the constructor's two types are 0 and 1 and the first type
    // a caller registers is 2.
    return ModContentTypeId{content_types_.size() - 1};
}

bool ModContext::register_container_type(const std::string& extension,
                                         const std::vector<ModContentTypeId>& content_types, bool requires_manifest) {
    // Every id is checked before anything is stored, so a refusal leaves the tables unchanged.
    for (ModContentTypeId id : content_types) {
        if (id.value >= content_types_.size()) {
            return false;
        }
    }
    if (extension.find('.') != std::string::npos) {
        return false;
    }
    // "zip" is stored as ".zip"; .second is false when the extension is already known, and the
    // first registration stays.
    return container_types_.try_emplace("." + extension, ModContainerType{content_types, requires_manifest}).second;
}

void ModContext::set_mods_config_path(const std::filesystem::path& path) { mods_config_path_ = path; }

void ModContext::set_mod_config_directory(const std::filesystem::path& path) { mod_config_directory_ = path; }

void ModContext::add_opened_mod(ModManifest&& manifest, ConfigStorage&& storage, std::vector<size_t>&& game_indices,
                                std::vector<ModContentTypeId>&& content_types, std::vector<char>&& thumbnail) {
    std::lock_guard lock(opened_mods_mutex_);
    // Taken before emplace_back, so it is the new handle's position in opened_mods_.
    const size_t mod_index = opened_mods_.size();
    // A duplicate id or file name keeps pointing at the earlier mod, though the new handle is
    // still appended and ordered.
    opened_mods_by_id_.try_emplace(manifest.mod_id, mod_index);
    opened_mods_by_filename_.try_emplace(manifest.mod_root_path.filename().string(), mod_index);
    opened_mods_.emplace_back(std::move(manifest), std::move(storage), std::move(game_indices),
                              std::move(content_types), std::move(thumbnail));
    // A new mod goes to the end of the user's order.
    opened_mods_order_.push_back(mod_index);
    // Kept whole at all times, so an order query never reads past it before the
    // saved order has been applied.
    rebuild_mod_order_lookup();
}

bool ModContext::refuse_while_loaded(const char* action) const {
    if (!mods_loaded()) {
        return false;
    }
    std::printf("[WARN] Cannot %s while mods are loaded\n", action);
    return true;
}

bool ModContext::close_mods() {
    if (refuse_while_loaded("close the mods")) {
        return false;
    }
    // The loaded check comes before the lock, so a refusal never takes it.
    std::lock_guard lock(opened_mods_mutex_);
    opened_mods_by_id_.clear();
    opened_mods_by_filename_.clear();
    opened_mods_.clear();
    opened_mods_order_.clear();
    mod_order_lookup_.clear();
    mod_ids_.clear();
    return true;
}

void ModContext::rebuild_mod_order_lookup() {
    // Every entry starts at no_index, so a mod left out of the order reports SIZE_MAX. Order {2,
    // 0, 1} gives lookup[2] = 0, lookup[0] = 1, lookup[1] = 2.
    mod_order_lookup_.assign(opened_mods_.size(), no_index);
    for (size_t position = 0; position < opened_mods_order_.size(); position++) {
        mod_order_lookup_[opened_mods_order_[position]] = position;
    }
}

void ModContext::set_loaded_mods(size_t game_index, std::unordered_map<std::string, size_t> loaded_mods_by_id) {
    // Any index other than no_index makes mods_loaded() true, which blocks close_mods and
    // scanning.
    loaded_game_index_ = game_index;
    loaded_mods_by_id_ = std::move(loaded_mods_by_id);
}

void ModContext::clear_loaded_mods() {
    loaded_game_index_ = no_index;
    loaded_mods_by_id_.clear();
}

const ModHandle* ModContext::find_mod(const std::string& mod_id) const {
    auto found = opened_mods_by_id_.find(mod_id);
    // The pointer is into opened_mods_, so a later add_opened_mod may invalidate it when
    // emplace_back reallocates.
    return found == opened_mods_by_id_.end() ? nullptr : &opened_mods_[found->second];
}

const ModHandle* ModContext::opened_mod(size_t mod_index) const {
    return mod_index < opened_mods_.size() ? &opened_mods_[mod_index] : nullptr;
}

std::string ModContext::get_mod_display_name(size_t mod_index) const {
    return mod_index < opened_mods_.size() ? opened_mods_[mod_index].manifest.display_name : std::string();
}

std::string ModContext::get_mod_id(size_t mod_index) const {
    return mod_index < opened_mods_.size() ? opened_mods_[mod_index].manifest.mod_id : std::string();
}

Version ModContext::get_mod_version(size_t mod_index) const {
    return mod_index < opened_mods_.size() ? opened_mods_[mod_index].manifest.version : zero_version;
}

std::filesystem::path ModContext::get_mod_path(size_t mod_index) const {
    return mod_index < opened_mods_.size() ? opened_mods_[mod_index].manifest.mod_root_path : std::filesystem::path();
}

int ModContext::is_dependency_met(size_t mod_index, const std::string& dependency_id) const {
    if (mod_index >= opened_mods_.size()) {
        return 1;
    }
    const ModManifest& manifest = opened_mods_[mod_index].manifest;
    auto declared = manifest.dependencies_by_id.find(dependency_id);
    if (declared == manifest.dependencies_by_id.end()) {
        return 1;
    }
    // Only the loaded mods count, so before set_loaded_mods every declared dependency reports 2.
    auto loaded = loaded_mods_by_id_.find(dependency_id);
    if (loaded == loaded_mods_by_id_.end()) {
        return 2;
    }
    const Version have = get_mod_version(loaded->second);
    const Version& need = manifest.dependencies[declared->second].version;
    // The tie comparison is lexicographic: 1.4.0 against a need of 1.3.9 is met, while 1.2.9
    // against 1.3.0 gives 3.
    if (std::tie(have.major, have.minor, have.patch) < std::tie(need.major, need.minor, need.patch)) {
        return 3;
    }
    return 0;
}

size_t ModContext::get_mod_order_index(size_t mod_index) const {
    return mod_index < mod_order_lookup_.size() ? mod_order_lookup_[mod_index] : no_index;
}

size_t ModContext::get_mod_order_index(const std::string& mod_id) const {
    auto found = opened_mods_by_id_.find(mod_id);
    return found == opened_mods_by_id_.end() ? no_index : get_mod_order_index(found->second);
}

const ConfigSchema& ModContext::get_mod_config_schema(const std::string& mod_id) const {
    const ModHandle* mod = find_mod(mod_id);
    return mod == nullptr ? empty_schema_ : mod->manifest.config_schema;
}

const std::vector<char>& ModContext::get_mod_thumbnail(const std::string& mod_id) const {
    const ModHandle* mod = find_mod(mod_id);
    return mod == nullptr ? empty_bytes_ : mod->thumbnail;
}

std::string ModContext::get_mod_id_from_filename(const std::filesystem::path& filename) const {
    auto found = opened_mods_by_filename_.find(filename.string());
    // The key must match the root path's last component exactly, as recorded in add_opened_mod.
    return found == opened_mods_by_filename_.end() ? std::string() : opened_mods_[found->second].manifest.mod_id;
}

std::string ModContext::get_mod_filename(const std::string& mod_id) const {
    const ModHandle* mod = find_mod(mod_id);
    // Gives the whole root path as a string, not its last component.
    return mod == nullptr ? std::string() : mod->manifest.mod_root_path.string();
}

ConfigValue ModContext::get_mod_config_value(size_t mod_index, const std::string& option_id) const {
    if (mod_index >= opened_mods_.size()) {
        return std::monostate{};
    }
    const ModHandle& mod = opened_mods_[mod_index];
    // The stored value wins over the schema default; an option absent from both gives monostate.
    std::lock_guard lock(mod_config_storage_mutex_);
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
    // An unknown id returns at once, without taking the config-storage mutex.
    return found == opened_mods_by_id_.end() ? ConfigValue{} : get_mod_config_value(found->second, option_id);
}

} // namespace morvex::mods
