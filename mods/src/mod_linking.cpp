/*
 * Links a loaded code mod into the running game once its code is in memory and the shared event
 * and hook tables exist. resolve_code_dependencies walks the mod's recompiler context in a fixed
 * order: imports, event callbacks, hooks, section addresses, then whole-function replacements. It
 * stops at the first failure and leaves a detail string for the caller. An import from an optional
 * dependency that is not loaded is bound to a shim that calls unmet_dependency_handler, which
 * reports the call and ends the process. Shims are kept in shim_functions_ and replacements in
 * patched_functions_ so that unloading can undo them.
 */
#include <cstdio>
#include <string>

#include "morvex/base_exports.h"
#include "morvex_mods/function_patch.h"
#include "morvex_mods/mod_context.h"
#include "morvex_mods/mod_events.h"
#include "morvex_mods/mod_hooks.h"
#include "morvex_mods/mod_linking.h"
#include "morvex_mods/mod_system.h"
#include "tessavarine/error_handling.h"

namespace morvex::mods {
namespace {

// Builds the error detail for a replacement target: section 0x1a2b and vram 0x80001234 give
// "section: 0x1a2b func: 0x80001234". The 64-byte buffer is ample for two 32-bit values.
std::string function_detail(uint32_t section_rom, uint32_t vram) {
    char text[64];
    std::snprintf(text, sizeof(text), "section: 0x%x func: 0x%08x", section_rom, vram);
    return text;
}

} // namespace

CodeModLoadError ModContext::resolve_code_dependencies(
    ModHandle& mod, size_t mod_index,
    const std::unordered_map<morvex_func_t*, overlays::BasePatchedFunction>& base_patched_funcs,
    std::string& error_param) {
    const N64Morvex::Context& context = *mod.recompiler_context;
    ModCodeHandle& code = *mod.code_handle;
    const ModManifest& manifest = mod.manifest;

    // Reference symbols are filled first, and their failure ends linking before any import is
    // bound.
    if (CodeModLoadError error = code.populate_reference_symbols(context, error_param);
        error != CodeModLoadError::Good) {
        return error;
    }

    // Maps a dependency index to its name. An index past the list yields an empty name instead of
    // reading out of range.
    auto dependency_name = [&](size_t dependency_index) -> const std::string& {
        static const std::string none;
        return dependency_index < context.dependencies.size() ? context.dependencies[dependency_index] : none;
    };
    // Each shim is owned by shim_functions_ and keeps its value bound to the host function. The
    // returned pointer stays valid until unload_mods empties that list.
    auto make_shim = [this](overlays::ext_export_func_t* function, uint64_t value) {
        return shim_functions_.emplace_back(std::make_unique<N64Morvex::ShimFunction>(function, value))->get_func();
    };

    for (size_t import_index = 0; import_index < context.import_symbols.size(); import_index++) {
        const N64Morvex::ImportSymbol& import = context.import_symbols[import_index];
        const std::string& dependency = dependency_name(import.dependency_index);
        GenericFunction function = static_cast<morvex_func_t*>(nullptr);
        bool found = false;
        // Dependency "*" means the base game. Plain exports are used directly, and extended
        // exports go through a shim.
        if (dependency == "*") {
            if (morvex_func_t* base = overlays::get_base_export(import.name)) {
                function = base;
                found = true;
            } else if (overlays::ext_export_func_t* extended = overlays::get_ext_base_export(import.name)) {
                // The host function learns which mod called it from the shim.
                function = make_shim(extended, mod_index);
                found = true;
            }
        } else if (dependency == ".") {
            // Dependency "." resolves against this mod's own exports.
            found = mod.get_export_function(import.name, function);
        } else if (auto loaded = loaded_mods_by_id_.find(dependency); loaded != loaded_mods_by_id_.end()) {
            found = opened_mods_[loaded->second].get_export_function(import.name, function);
        } else if (manifest.dependencies_by_id.contains(dependency)) {
            // An optional dependency that is not loaded: calling it is fatal.
            function = make_shim(unmet_dependency_handler, uint64_t(import_index) << 32 | (mod_index & 0xFFFFFFFFu));
            // The shim value packs the import index into the high 32 bits and the mod index into
            // the low 32. Import 3 of mod 5 gives 0x0000000300000005, which
            // unmet_dependency_handler splits back apart.
            found = true;
        } else {
            // A dependency that is neither loaded nor declared in the manifest is reported as an
            // internal error.
            error_param = "Failed to find import dependency while loading code: " + dependency;
            return CodeModLoadError::InternalError;
        }
        // A missing import names both sides, as "dependency:function".
        if (!found) {
            error_param = dependency + ":" + import.name;
            return CodeModLoadError::MissingImport;
        }
        code.set_imported_function(import_index, function);
    }

    for (const N64Morvex::Callback& callback : context.callbacks) {
        // The symbol file reader checked both indices.
        const N64Morvex::DependencyEvent& event = context.dependency_events[callback.dependency_event_index];
        const std::string& dependency = dependency_name(event.dependency_index);
        const GenericFunction function = code.get_function_handle(callback.function_index);
        size_t event_index = 0;
        bool found = false;
        if (dependency == "*") {
            const uint64_t base = overlays::get_base_event_index(event.event_name);
            // no_event_index marks a base event name that does not exist.
            found = base != overlays::no_event_index;
            event_index = static_cast<size_t>(base);
        } else if (dependency == ".") {
            found = mod.get_global_event_index(event.event_name, event_index);
        } else if (auto loaded = loaded_mods_by_id_.find(dependency); loaded != loaded_mods_by_id_.end()) {
            found = opened_mods_[loaded->second].get_global_event_index(event.event_name, event_index);
        } else {
            // A callback on an optional dependency that is not loaded is dropped without error. A
            // required or undeclared dependency that is not loaded is internal.
            auto declared = manifest.dependencies_by_id.find(dependency);
            if (declared != manifest.dependencies_by_id.end() && manifest.dependencies[declared->second].optional) {
                continue;
            }
            error_param = "Failed to find callback dependency while loading code: " + dependency;
            return CodeModLoadError::InternalError;
        }
        // The index must also fall below event_count_, the total set up for this load.
        if (!found || event_index >= event_count_) {
            error_param = dependency + ":" + event.event_name;
            return CodeModLoadError::MissingCallbackEvent;
        }
        register_event_callback(event_index, mod_index, function);
    }

    for (const N64Morvex::FunctionHook& hook : context.hooks) {
        // A hook is keyed by section, vram and bit 0 of its flags (at return). Its slot must
        // already exist in hook_slots_.
        auto slot = hook_slots_.find(HookDefinition{hook.base_section_vrom, hook.base_vram, (hook.flags & 1) != 0});
        if (slot == hook_slots_.end()) {
            error_param = "Failed to register hook";
            return CodeModLoadError::InternalError;
        }
        register_hook(slot->second, mod_index, code.get_function_handle(hook.func_index));
    }

    // Section load addresses are narrowed to signed 32 bits and set as the code's local section
    // addresses, in index order.
    for (size_t i = 0; i < context.sections.size(); i++) {
        code.set_local_section_address(i, static_cast<int32_t>(mod.section_load_addresses[i]));
    }

    for (const N64Morvex::FunctionReplacement& replacement : context.replacements) {
        morvex_func_t* replaced =
            overlays::get_func_by_section_rom_function_vram(replacement.base_section_vrom, replacement.base_vram);
        if (replaced == nullptr) {
            error_param = function_detail(replacement.base_section_vrom, replacement.base_vram);
            return CodeModLoadError::MissingReplacedFunction;
        }
        // Bit 0 of the flags allows replacing a function that the base build already patched.
        // Without that bit, such a replacement is refused.
        if ((replacement.flags & 1) == 0 && base_patched_funcs.contains(replaced)) {
            error_param = function_detail(replacement.base_section_vrom, replacement.base_vram);
            return CodeModLoadError::ReplacesPatchedFunction;
        }
        // Only one mod may replace a given function. The error names the mod that got there first.
        if (auto earlier = patched_functions_.find(replaced); earlier != patched_functions_.end()) {
            error_param = earlier->second.mod_id;
            return CodeModLoadError::ModConflict;
        }
        // Only an entry built to be overwritten is: a function without the
        // patchable pad may be shorter than the jump.
        if (!is_patchable(replaced)) {
            error_param = function_detail(replacement.base_section_vrom, replacement.base_vram);
            return CodeModLoadError::NotHookable;
        }
        // The original entry bytes are read before the jump is written and are kept for
        // unpatch_func in unload_mods. The entry is recorded only after a successful write.
        PatchData patch{read_entry(replaced), manifest.mod_id};
        if (!patch_func(replaced, std::get<morvex_func_t*>(code.get_function_handle(replacement.func_index)))) {
            error_param = "Failed to write over a game function";
            return CodeModLoadError::InternalError;
        }
        patched_functions_.emplace(replaced, std::move(patch));
    }
    return CodeModLoadError::Good;
}

// Reached through shims made by resolve_code_dependencies. It unpacks the mod and import indices,
// shows which call into which optional dependency failed, and exits with status 1, so it never
// returns to the mod.
void unmet_dependency_handler(uint8_t*, morvex_context*, uint64_t value) {
    const size_t mod_index = static_cast<size_t>(value & 0xFFFFFFFFu);
    const size_t import_index = static_cast<size_t>(value >> 32);
    const std::string display_name = get_mod_display_name(mod_index);
    const auto [dependency_id, function_name] = get_mod_import_info(mod_index, import_index);
    const std::string message = "Fatal error in mod \"" + display_name + "\": Called function \"" + function_name +
                                "\" in unmet optional dependency \"" + dependency_id + "\".\n";
    tessavarine::error_handling::message_box(message.c_str());
    tessavarine::error_handling::quick_exit("mod_linking", __LINE__, "unmet_dependency_handler", 1);
}

} // namespace morvex::mods
