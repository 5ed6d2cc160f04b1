/*
 * Drives a full mod load for one game and undoes it. load_mods runs its stages in order: switch on
 * each selected mod's content, apply at most one ROM patch, check dependencies, place each code
 * mod in RDRAM, size the shared event and hook tables, load and then link code, and regenerate
 * functions for hook slots left unprocessed. Any stage that ends with errors calls fail_load,
 * which runs unload_mods to revert patched functions, shims, events, hooks, content the load
 * switched on, and the ROM image. loaded_mods_by_id_, code_mods_ and enabled_by_load_ carry state
 * between the stages.
 */
#include <algorithm>
#include <cstdio>
#include <tuple>

#include "morvex/base_exports.h"
#include "morvex/bps_patcher.h"
#include "morvex/cartridge.h"
#include "morvex_mods/function_patch.h"
#include "morvex_mods/mod_context.h"
#include "morvex_mods/mod_events.h"
#include "morvex_mods/mod_hooks.h"

namespace morvex::mods {
namespace {

// Compares versions field by field, major first. 1.2.0 is older than 1.10.0 because 2 < 10.
bool is_older(const Version& have, const Version& need) {
    return std::tie(have.major, have.minor, have.patch) < std::tie(need.major, need.minor, need.patch);
}

// Formats a version as "major.minor.patch", for example "1.4.0", for dependency messages.
std::string numbers_of(const Version& version) {
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch);
}

bool holds(const std::vector<ModContentTypeId>& types, ModContentTypeId id) {
    return std::find(types.begin(), types.end(), id) != types.end();
}

} // namespace

// Joins the error's name with its detail as "name:detail". An empty detail leaves just the name.
std::string code_load_error_param(CodeModLoadError error, const std::string& detail) {
    std::string text = error_to_string(error);
    if (!detail.empty()) {
        text += ":" + detail;
    }
    return text;
}

// Records a mod as a code mod by its index. The id is found because load_mods enters each mod in
// loaded_mods_by_id_ before calling load_mod. A mod absent from that map is ignored.
void ModContext::on_code_mod_enabled(ModContext& context, const ModHandle& mod) {
    if (auto found = context.loaded_mods_by_id_.find(mod.manifest.mod_id); found != context.loaded_mods_by_id_.end()) {
        context.code_mods_.push_back(found->second);
    }
}

ModLoadError ModContext::load_mod(ModHandle& mod, std::string& error_param) {
    // Cleared here so that code placement starts from an empty list on every load.
    mod.section_load_addresses.clear();
    // A mod needing a newer host is rejected before any of its content is switched on. The detail
    // is the version it needs.
    if (is_older(get_project_version(), mod.manifest.minimum_morvex_version)) {
        error_param = mod.manifest.minimum_morvex_version.to_string();
        return ModLoadError::NeedsNewerVersion;
    }
    call_content_callbacks(mod, true);
    return ModLoadError::Good;
}

void ModContext::check_dependencies(ModHandle& mod, std::vector<std::pair<ModLoadError, std::string>>& errors) {
    // errors is cleared first so the caller can reuse one vector across mods. Any declared
    // dependency, optional or not, stops this mod from being toggled at runtime.
    errors.clear();
    if (!mod.manifest.dependencies.empty()) {
        mod.runtime_toggleable = false;
    }
    for (const Dependency& dependency : mod.manifest.dependencies) {
        if (dependency.optional) {
            continue;
        }
        auto loaded = loaded_mods_by_id_.find(dependency.mod_id);
        if (loaded == loaded_mods_by_id_.end()) {
            // Optional dependencies were skipped above, so only a required one that is missing is
            // reported, by its id.
            errors.emplace_back(ModLoadError::MissingDependency, dependency.mod_id);
            continue;
        }
        ModHandle& needed = opened_mods_[loaded->second];
        // A loaded required dependency is pinned the same way, since this mod relies on it.
        needed.runtime_toggleable = false;
        // Only a version below the required one fails. A newer loaded version is accepted.
        if (is_older(needed.manifest.version, dependency.version)) {
            errors.emplace_back(ModLoadError::WrongDependencyVersion,
                                "requires mod \"" + dependency.mod_id + "\" " + numbers_of(dependency.version) +
                                    ", got " + numbers_of(needed.manifest.version));
        }
    }
}

bool ModContext::apply_rom_patch(const std::vector<size_t>& mods_to_load, std::vector<ModLoadErrorDetails>& errors) {
    const ModHandle* patch_mod = nullptr;
    // Finds the single mod among those loading that carries a ROM patch. Each further one gets a
    // conflict error naming the first.
    for (size_t mod_index : mods_to_load) {
        const ModHandle& mod = opened_mods_[mod_index];
        if (!holds(mod.content_types, rom_patch_content_type_id_)) {
            continue;
        }
        if (patch_mod == nullptr) {
            patch_mod = &mod;
        } else {
            errors.push_back({mod.manifest.mod_id, ModLoadError::RomPatchConflict,
                              "conflicts with " + patch_mod->manifest.display_name});
        }
    }
    if (!errors.empty()) {
        return false;
    }
    if (patch_mod == nullptr) {
        return true;
    }
    bool exists = false;
    // The patch is read from patch.bps inside the mod. If that file is absent despite the content
    // type, the error is reported as internal.
    const std::vector<char> patch = patch_mod->manifest.file_handle->read_file("patch.bps", exists);
    if (!exists) {
        errors.push_back({patch_mod->manifest.mod_id, ModLoadError::InvalidRomPatch, "Internal error"});
        return false;
    }
    std::vector<uint8_t> patched;
    const std::span<const uint8_t> rom = get_rom();
    // The patch is applied to the current image into a new buffer, so a failed patch leaves the
    // image untouched.
    if (patcher::patch_rom(rom, std::span(reinterpret_cast<const uint8_t*>(patch.data()), patch.size()), patched) !=
        patcher::PatchResult::Success) {
        errors.push_back({patch_mod->manifest.mod_id, ModLoadError::InvalidRomPatch, ""});
        return false;
    }
    // Kept so that a load that fails later leaves the image as it found it,
    // and a later start can apply the patch again.
    unpatched_rom_.emplace(rom.begin(), rom.end());
    set_rom_contents(std::move(patched));
    return true;
}

// Undoes whatever the load had done so far, then passes the errors through to the caller.
std::vector<ModLoadErrorDetails> ModContext::fail_load(std::vector<ModLoadErrorDetails> errors) {
    unload_mods();
    return errors;
}

std::vector<ModLoadErrorDetails> ModContext::load_mods(const GameEntry& game, uint8_t* rdram, int32_t load_address,
                                                       uint32_t& ram_used) {
    ram_used = 0;
    auto game_found = mod_game_ids_.find(game.mod_game_id);
    if (game_found == mod_game_ids_.end()) {
        return {{game.mod_game_id, ModLoadError::InvalidGame, ""}};
    }
    const size_t game_index = game_found->second;
    // A second load while one is active does nothing and reports no errors.
    if (mods_loaded() || !patched_functions_.empty()) {
        std::printf("Mods already loaded!\n");
        return {};
    }
    // Event numbering restarts from the base game's own events.
    event_count_ = overlays::num_base_events();
    code_mods_.clear();

    // The code hooked functions are rebuilt from: the cartridge's, or what the
    // game's routine unpacks from it.
    std::vector<uint8_t> decompressed;
    std::span<const uint8_t> rom_view = get_rom();
    // With compressed code and no routine, the view stays empty and hooks_available becomes false
    // for every code mod.
    if (game.has_compressed_code) {
        if (game.decompression_routine != nullptr) {
            decompressed = game.decompression_routine(get_rom());
        }
        rom_view = decompressed;
    }
    const bool hooks_available = !rom_view.empty();
    const auto base_patched_funcs = overlays::get_base_patched_funcs();
    const std::unordered_map<uint32_t, uint16_t>& section_vrom_map = overlays::get_vrom_to_section_map();

    std::vector<ModLoadErrorDetails> errors;
    std::vector<size_t> mods_to_load;
    for (size_t mod_index = 0; mod_index < opened_mods_.size(); mod_index++) {
        ModHandle& mod = opened_mods_[mod_index];
        const std::string& mod_id = mod.manifest.mod_id;
        // A mod is taken only if it lists this game and is enabled, either by the user or
        // automatically. Each one is entered in loaded_mods_by_id_ before any dependency is
        // checked.
        if (std::find(mod.game_indices.begin(), mod.game_indices.end(), game_index) == mod.game_indices.end() ||
            !(enabled_mods_.contains(mod_id) || auto_enabled_mods_.contains(mod_id))) {
            continue;
        }
        mods_to_load.push_back(mod_index);
        loaded_mods_by_id_.try_emplace(mod_id, mod_index);
        std::printf("Loading mod %s\n", mod_id.c_str());
        std::string error_param;
        if (ModLoadError error = load_mod(mod, error_param); error != ModLoadError::Good) {
            errors.push_back({mod_id, error, error_param});
        } else {
            // Only mods whose content was switched on are remembered, so a failed load switches
            // off just those.
            enabled_by_load_.push_back(mod_index);
        }
    }
    // Thanks to the short-circuit, the ROM patch is tried only when every mod loaded cleanly.
    if (!errors.empty() || !apply_rom_patch(mods_to_load, errors)) {
        return fail_load(std::move(errors));
    }
    // unpatched_rom_ is kept until the end of load_mods or until unload_mods, so the view into it
    // outlives its use in regeneration.
    if (unpatched_rom_ && !game.has_compressed_code) {
        // The view keeps showing the image it was taken from.
        rom_view = *unpatched_rom_;
    }

    std::vector<std::pair<ModLoadError, std::string>> dependency_errors;
    // Dependencies are checked only after every selected mod is in loaded_mods_by_id_, so the
    // order among mods does not matter.
    for (size_t mod_index : mods_to_load) {
        check_dependencies(opened_mods_[mod_index], dependency_errors);
        for (auto& [error, text] : dependency_errors) {
            errors.push_back({opened_mods_[mod_index].manifest.mod_id, error, std::move(text)});
        }
    }
    if (!errors.empty()) {
        return fail_load(std::move(errors));
    }

    auto code_error = [&](size_t mod_index, CodeModLoadError error, const std::string& detail) {
        errors.push_back({opened_mods_[mod_index].manifest.mod_id, ModLoadError::CodeLoadFailed,
                          code_load_error_param(error, detail)});
    };
    // Each code mod's base event index is event_count_ as it stands just before its init_mod_code
    // call. That index is handed to load_mod_code later.
    std::vector<uint32_t> base_event_indices(opened_mods_.size(), 0);
    for (size_t mod_index : code_mods_) {
        base_event_indices[mod_index] = static_cast<uint32_t>(event_count_);
        uint32_t used = 0;
        std::string detail;
        CodeModLoadError error = init_mod_code(rdram, section_vrom_map, opened_mods_[mod_index], load_address,
                                               hooks_available, used, detail);
        if (error != CodeModLoadError::Good) {
            code_error(mod_index, error, detail);
            continue;
        }
        // Code mods are laid out back to back. Starting at 0x1000, a mod using 0x200 bytes moves
        // the next one to 0x1200 and adds 0x200 to ram_used. A failing mod does not advance the
        // address, and all failures are gathered before stopping.
        load_address += static_cast<int32_t>(used);
        ram_used += used;
    }
    if (!errors.empty()) {
        return fail_load(std::move(errors));
    }

    // The event and hook tables are sized from the totals as they stand after every code mod's
    // init.
    setup_events(event_count_);
    setup_hooks(hook_slots_.size());
    processed_hook_slots_.assign(hook_slots_.size(), false);

    // Linking waits until every mod's code is loaded, because resolve_code_dependencies reads
    // other mods' exports and events.
    for (size_t mod_index : code_mods_) {
        std::string detail;
        CodeModLoadError error = load_mod_code(opened_mods_[mod_index], base_event_indices[mod_index], detail);
        if (error != CodeModLoadError::Good) {
            code_error(mod_index, error, detail);
        }
    }
    if (!errors.empty()) {
        return fail_load(std::move(errors));
    }
    for (size_t mod_index : code_mods_) {
        std::string detail;
        CodeModLoadError error =
            resolve_code_dependencies(opened_mods_[mod_index], mod_index, base_patched_funcs, detail);
        if (error != CodeModLoadError::Good) {
            code_error(mod_index, error, detail);
        }
    }
    if (!errors.empty()) {
        return fail_load(std::move(errors));
    }

    std::vector<HookRegeneration> regeneration;
    // Every slot gets its hook type, and slots not marked as processed are collected for
    // regeneration.
    for (const auto& [definition, slot] : hook_slots_) {
        set_hook_type(slot, definition.at_return);
        if (!processed_hook_slots_[slot]) {
            regeneration.emplace_back(definition, slot);
        }
    }
    if (!regeneration.empty()) {
        // Sorted by section and vram so that regeneration runs in a fixed order, independent of
        // the hash map's iteration.
        std::sort(regeneration.begin(), regeneration.end(), [](const HookRegeneration& a, const HookRegeneration& b) {
            return std::tie(a.first.section_rom, a.first.function_vram) <
                   std::tie(b.first.section_rom, b.first.function_vram);
        });
        errors = regenerate_with_hooks(regeneration, section_vrom_map, base_patched_funcs, rom_view);
        if (!errors.empty()) {
            return fail_load(std::move(errors));
        }
    }

    // On success the load is committed. Dropping enabled_by_load_ and the ROM copy means
    // unload_mods no longer switches that content off or restores the image.
    finish_event_setup(*this);
    finish_hook_setup(*this);
    loaded_game_index_ = game_index;
    enabled_by_load_.clear();
    unpatched_rom_.reset();
    return {};
}

void ModContext::unload_mods() {
    // Jumps first, while the code they lead to is still alive.
    for (auto& [function, patch] : patched_functions_) {
        unpatch_func(function, patch.original_bytes);
    }
    for (auto& [function, patch] : regenerated_patches_) {
        unpatch_func(function, patch.original_bytes);
    }
    patched_functions_.clear();
    regenerated_patches_.clear();
    regenerated_game_code_.reset();
    regenerated_patch_code_.reset();
    loaded_mods_by_id_.clear();
    hook_slots_.clear();
    processed_hook_slots_.clear();
    // Shims are destroyed newest first.
    while (!shim_functions_.empty()) {
        shim_functions_.pop_back();
    }
    reset_events();
    reset_hooks();
    // Content a failed load switched on (texture packs) is switched off again.
    for (auto mod_index = enabled_by_load_.rbegin(); mod_index != enabled_by_load_.rend(); ++mod_index) {
        call_content_callbacks(opened_mods_[*mod_index], false);
    }
    enabled_by_load_.clear();
    if (unpatched_rom_) {
        // The saved image is moved back, undoing the ROM patch.
        set_rom_contents(std::move(*unpatched_rom_));
        unpatched_rom_.reset();
    }
    // The counters return to their state before any load.
    event_count_ = overlays::num_base_events();
    loaded_game_index_ = no_index;
}

} // namespace morvex::mods
