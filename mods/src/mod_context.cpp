/*
 * Keeps the registry of games, embedded mod bytes, content types and container types, and the list
 * of opened mods with lookup maps by id and by file name. Opened mods stay in opened_mods_ in
 * opening order and are addressed everywhere by that index. opened_mods_order_ holds the user's
 * order as a list of such indices, and mod_order_lookup_ is its inverse, rebuilt after each change
 * to either. Most getters return an empty value, a default or null for an unknown index or id
 * rather than failing.
 */
#include "morvex_mods/mod_context.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

namespace morvex::mods {

ModContext::ModContext(ModConfigWait settings_wait) : settings_wait_(std::move(settings_wait)) {
    // Ids 0 (code) and 1 (ROM patch): the loader refers to them by position.
    code_content_type_id_ = register_content_type(ModContentType{"mod_syms.bin", false, on_code_mod_enabled});
    rom_patch_content_type_id_ = register_content_type(ModContentType{"patch.bps"});
    // The "mvm" container lists no content types of its own and requires a manifest.
    register_container_type("mvm", {}, true);
}

ModContext::~ModContext() {
    // With no settings thread started there is nothing to stop; otherwise the end item is queued
    // before the thread is joined.
    if (mod_configuration_thread_ != nullptr) {
        mod_configuration_thread_queue_.push(ModConfigQueueEnd{});
        mod_configuration_thread_->join();
    }
}

void ModContext::register_game(const std::string& mod_game_id) {
    // Games are numbered in registration order: the size is read before the insert, so the first
    // game gets 0 and the second gets 1. Registering an id again keeps its first number.
    mod_game_ids_.try_emplace(mod_game_id, mod_game_ids_.size());
}

void ModContext::register_embedded_mod(const std::string& mod_id, std::span<const uint8_t> bytes) {
    // A std::span is only a view, so the bytes are not copied and the caller's buffer must outlive
    // the context. A second registration of the same id is ignored.
    embedded_mod_bytes_.try_emplace(mod_id, bytes);
}

// The returned id is the type's position in content_types_, so the third registration gets 2;
// types are never removed, so ids stay valid.
ModContentTypeId ModContext::register_content_type(const ModContentType& type) {
    content_types_.push_back(type);
    return ModContentTypeId{content_types_.size() - 1};
}

// Fails on any content type id not yet registered, on an extension containing a dot, or on an
// extension already present. The key is stored with a leading dot, so "mvm" becomes ".mvm".
bool ModContext::register_container_type(const std::string& extension,
                                         const std::vector<ModContentTypeId>& content_types, bool requires_manifest) {
    for (ModContentTypeId id : content_types) {
        if (id.value >= content_types_.size()) {
            return false;
        }
    }
    if (extension.find('.') != std::string::npos) {
        return false;
    }
    return container_types_.try_emplace("." + extension, ModContainerType{content_types, requires_manifest}).second;
}

bool ModContext::is_content_runtime_toggleable(ModContentTypeId id) const {
    return id.value < content_types_.size() && content_types_[id.value].allow_runtime_toggle;
}

void ModContext::set_mods_config_path(const std::filesystem::path& path) {
    std::lock_guard lock(opened_mods_mutex_);
    mods_config_path_ = path;
}

void ModContext::set_mod_config_directory(const std::filesystem::path& path) {
    std::lock_guard lock(opened_mods_mutex_);
    mod_config_directory_ = path;
}

// Both lookup maps keep the first mod seen for an id or a file name. A later mod with the same id
// is still appended and ordered, but lookups by id or by file name find the first one. New mods go
// to the end of the order.
void ModContext::add_opened_mod(ModManifest&& manifest, ConfigStorage&& storage, std::vector<size_t>&& game_indices,
                                std::vector<ModContentTypeId>&& content_types, std::vector<char>&& thumbnail) {
    std::lock_guard lock(opened_mods_mutex_);
    const size_t mod_index = opened_mods_.size();
    opened_mods_by_id_.try_emplace(manifest.mod_id, mod_index);
    opened_mods_by_filename_.try_emplace(manifest.mod_root_path.filename().string(), mod_index);
    opened_mods_.emplace_back(*this, std::move(manifest), std::move(storage), std::move(game_indices),
                              std::move(content_types), std::move(thumbnail));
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
    std::lock_guard lock(opened_mods_mutex_);
    opened_mods_by_id_.clear();
    opened_mods_by_filename_.clear();
    opened_mods_.clear();
    opened_mods_order_.clear();
    mod_order_lookup_.clear();
    mod_ids_.clear();
    enabled_mods_.clear();
    auto_enabled_mods_.clear();
    return true;
}

// Inverts the order so that lookup[mod index] gives its position: order [2, 0, 1] gives lookup [1,
// 2, 0]. A mod absent from the order keeps no_index.
void ModContext::rebuild_mod_order_lookup() {
    mod_order_lookup_.assign(opened_mods_.size(), no_index);
    for (size_t position = 0; position < opened_mods_order_.size(); position++) {
        mod_order_lookup_[opened_mods_order_[position]] = position;
    }
}

const ModHandle* ModContext::find_mod(const std::string& mod_id) const {
    auto found = opened_mods_by_id_.find(mod_id);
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

// Returns 1 when the mod index is unknown or the mod does not declare this dependency, 2 when the
// dependency is not loaded, 3 when the loaded version is older than required, and 0 when it is
// met. Versions compare major, then minor, then patch: having 1.2.0 against a need of 1.1.5 gives
// 0, while having 1.1.4 gives 3.
int ModContext::is_dependency_met(size_t mod_index, const std::string& dependency_id) const {
    if (mod_index >= opened_mods_.size()) {
        return 1;
    }
    const ModManifest& manifest = opened_mods_[mod_index].manifest;
    auto declared = manifest.dependencies_by_id.find(dependency_id);
    if (declared == manifest.dependencies_by_id.end()) {
        return 1;
    }
    auto loaded = loaded_mods_by_id_.find(dependency_id);
    if (loaded == loaded_mods_by_id_.end()) {
        return 2;
    }
    const Version have = get_mod_version(loaded->second);
    const Version& need = manifest.dependencies[declared->second].version;
    if (std::tie(have.major, have.minor, have.patch) < std::tie(need.major, need.minor, need.patch)) {
        return 3;
    }
    return 0;
}

// Out-of-range indices give no_index, as do mods missing from the order.
size_t ModContext::get_mod_order_index(size_t mod_index) const {
    return mod_index < mod_order_lookup_.size() ? mod_order_lookup_[mod_index] : no_index;
}

size_t ModContext::get_mod_order_index(const std::string& mod_id) const {
    auto found = opened_mods_by_id_.find(mod_id);
    return found == opened_mods_by_id_.end() ? no_index : get_mod_order_index(found->second);
}

// An unknown id gets a reference to the context's own empty member, so the caller always receives
// a valid reference.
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
    return found == opened_mods_by_filename_.end() ? std::string() : opened_mods_[found->second].manifest.mod_id;
}

std::string ModContext::get_mod_filename(const std::string& mod_id) const {
    const ModHandle* mod = find_mod(mod_id);
    return mod == nullptr ? std::string() : mod->manifest.mod_root_path.string();
}

// Returns a pair of empty strings for an unknown mod or import index. A dependency index out of
// range gives an empty dependency name alongside the import's name.
std::pair<std::string, std::string> ModContext::get_mod_import_info(size_t mod_index, size_t import_index) const {
    if (mod_index >= opened_mods_.size()) {
        return {};
    }
    const N64Morvex::Context& context = *opened_mods_[mod_index].recompiler_context;
    if (import_index >= context.import_symbols.size()) {
        return {};
    }
    const N64Morvex::ImportSymbol& import = context.import_symbols[import_index];
    const std::string dependency =
        import.dependency_index < context.dependencies.size() ? context.dependencies[import.dependency_index] : "";
    return {dependency, import.name};
}

std::optional<ModDetails> ModContext::get_details_for_mod(const std::string& mod_id) const {
    const ModHandle* mod = find_mod(mod_id);
    return mod == nullptr ? std::nullopt : std::optional<ModDetails>(mod->get_details());
}

// Details come in the user's order. An empty game id selects every mod, and an unregistered game
// id yields no mods.
std::vector<ModDetails> ModContext::get_all_mod_details(const std::string& mod_game_id) const {
    std::vector<ModDetails> details;
    size_t game_index = no_index;
    if (!mod_game_id.empty()) {
        auto game = mod_game_ids_.find(mod_game_id);
        if (game == mod_game_ids_.end()) {
            return details;
        }
        game_index = game->second;
    }
    for (size_t mod_index : opened_mods_order_) {
        const ModHandle& mod = opened_mods_[mod_index];
        if (mod_game_id.empty() || std::find(mod.game_indices.begin(), mod.game_indices.end(), game_index) !=
                                       mod.game_indices.end()) {
            details.push_back(mod.get_details());
        }
    }
    return details;
}

} // namespace morvex::mods
