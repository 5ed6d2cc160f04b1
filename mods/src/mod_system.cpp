/*
 * Exposes the mod system as free functions over one global ModContext. Each function that reaches
 * the context does so through locked, which holds mod_context_mutex for the length of the call.
 * initialize_mods creates the mods and mod_config folders and gives the context its file paths.
 * scan_mods scans the mods folder, prints each open failure and reads the mods list file. The
 * other functions forward to the matching context member, and load_mods_at_game_start also turns
 * load errors into failures that name the mod by its display name.
 */
#include "morvex_mods/mod_system.h"

#include <cstdio>

#include "N64Morvex/live_recompiler_init.h"
#include "morvex/game_registry.h"

namespace morvex::mods {

// Created during static initialization; every access in this file goes through locked.
std::unique_ptr<ModContext> mod_context = std::make_unique<ModContext>();
std::mutex mod_context_mutex;

namespace {

// Runs a context member under the lock; the lock is released however it returns.
template <typename Call>
decltype(auto) locked(Call call) {
    std::lock_guard lock(mod_context_mutex);
    return call(*mod_context);
}

} // namespace

void initialize_mods() {
    N64Morvex::live_recompiler_init();
    const std::filesystem::path& config_path = get_config_path();
    // create_directories does nothing for a folder that already exists and throws filesystem_error
    // if it cannot make one, which happens before the context is touched.
    std::filesystem::create_directories(config_path / "mods");
    std::filesystem::create_directories(config_path / "mod_config");
    // Only the paths are set here; nothing is read from them until scan_mods.
    locked([&config_path](ModContext& context) {
        context.set_mods_config_path(config_path / "mods.json");
        context.set_mod_config_directory(config_path / "mod_config");
    });
}

bool scan_mods() {
    std::vector<ModOpenErrorDetails> failures;
    // The failures are copied out so that printing them happens after the lock is released.
    bool scanned = locked([&failures](ModContext& context) {
        failures = context.scan_mod_folder(get_mods_directory());
        // True only while the context reports no mods loaded, and only then is the mods list file
        // read.
        return !context.mods_loaded();
    });
    for (const ModOpenErrorDetails& failure : failures) {
        // Example: an error_param of x adds " (x)" after the error text; an empty one adds
        // nothing.
        const std::string reason = failure.error_param.empty() ? "" : " (" + failure.error_param + ")";
        std::printf("Error opening mod %s: %s%s\n", failure.mod_path.c_str(), error_to_string(failure.error).c_str(),
                    reason.c_str());
    }
    if (scanned) {
        // The mutex is taken again here and was not held between the scan and this load, so
        // another call may run between them.
        locked([](ModContext& context) { context.load_mods_config(); });
    }
    return scanned;
}

// Touches no context state, so it takes no lock.
std::filesystem::path get_mods_directory() { return get_config_path() / "mods"; }

void register_game(const std::string& mod_game_id) {
    locked([&](ModContext& context) { context.register_game(mod_game_id); });
}

void register_embedded_mod(const std::string& mod_id, std::span<const uint8_t> bytes) {
    locked([&](ModContext& context) { context.register_embedded_mod(mod_id, bytes); });
}

ModContentTypeId register_mod_content_type(const ModContentType& type) {
    return locked([&](ModContext& context) { return context.register_content_type(type); });
}

bool register_mod_container_type(const std::string& extension, const std::vector<ModContentTypeId>& content_types,
                                 bool requires_manifest) {
    return locked([&](ModContext& context) {
        return context.register_container_type(extension, content_types, requires_manifest);
    });
}

bool close_mods() {
    return locked([](ModContext& context) { return context.close_mods(); });
}

std::vector<ModLoadFailure> load_mods_at_game_start(const GameEntry& game, uint8_t* rdram, int32_t load_address,
                                                    uint32_t& ram_used) {
    return locked([&](ModContext& context) {
        std::vector<ModLoadFailure> failures;
        // Each load error is named by the mod's display name when its details are found, otherwise
        // by its id, and its error code is turned into text.
        for (const ModLoadErrorDetails& error : context.load_mods(game, rdram, load_address, ram_used)) {
            std::optional<ModDetails> details = context.get_details_for_mod(error.mod_id);
            failures.push_back({details ? details->display_name : error.mod_id, error_to_string(error.error),
                                error.error_param});
        }
        return failures;
    });
}

void enable_mod(const std::string& mod_id, bool enabled) {
    locked([&](ModContext& context) { context.enable_mod(mod_id, enabled, true); });
}

bool is_mod_enabled(const std::string& mod_id) {
    return locked([&](ModContext& context) { return context.is_mod_enabled(mod_id); });
}

bool is_mod_auto_enabled(const std::string& mod_id) {
    return locked([&](ModContext& context) { return context.is_mod_auto_enabled(mod_id); });
}

void set_mod_index(const std::string& mod_game_id, const std::string& mod_id, size_t index) {
    locked([&](ModContext& context) { context.set_mod_index(mod_game_id, mod_id, index); });
}

void set_mod_config_value(size_t mod_index, const std::string& option_id, const ConfigValue& value) {
    locked([&](ModContext& context) { context.set_mod_config_value(mod_index, option_id, value); });
}

void set_mod_config_value(const std::string& mod_id, const std::string& option_id, const ConfigValue& value) {
    locked([&](ModContext& context) { context.set_mod_config_value(mod_id, option_id, value); });
}

std::optional<ModDetails> get_details_for_mod(const std::string& mod_id) {
    return locked([&](ModContext& context) { return context.get_details_for_mod(mod_id); });
}

std::vector<ModDetails> get_all_mod_details(const std::string& mod_game_id) {
    return locked([&](ModContext& context) { return context.get_all_mod_details(mod_game_id); });
}

std::pair<std::string, std::string> get_mod_import_info(size_t mod_index, size_t import_index) {
    return locked([&](ModContext& context) { return context.get_mod_import_info(mod_index, import_index); });
}

std::string get_mod_display_name(size_t mod_index) {
    return locked([&](ModContext& context) { return context.get_mod_display_name(mod_index); });
}

std::string get_mod_id(size_t mod_index) {
    return locked([&](ModContext& context) { return context.get_mod_id(mod_index); });
}

Version get_mod_version(size_t mod_index) {
    return locked([&](ModContext& context) { return context.get_mod_version(mod_index); });
}

std::filesystem::path get_mod_path(size_t mod_index) {
    return locked([&](ModContext& context) { return context.get_mod_path(mod_index); });
}

int is_dependency_met(size_t mod_index, const std::string& dependency_id) {
    return locked([&](ModContext& context) { return context.is_dependency_met(mod_index, dependency_id); });
}

size_t get_mod_order_index(size_t mod_index) {
    return locked([&](ModContext& context) { return context.get_mod_order_index(mod_index); });
}

size_t get_mod_order_index(const std::string& mod_id) {
    return locked([&](ModContext& context) { return context.get_mod_order_index(mod_id); });
}

const ConfigSchema& get_mod_config_schema(const std::string& mod_id) {
    // The explicit reference return type keeps the lambda from copying the schema, so locked
    // returns the context's own object.
    return locked([&](ModContext& context) -> const ConfigSchema& { return context.get_mod_config_schema(mod_id); });
}

const std::vector<char>& get_mod_thumbnail(const std::string& mod_id) {
    // Declared to return a reference for the same reason, so the thumbnail bytes are not copied.
    return locked(
        [&](ModContext& context) -> const std::vector<char>& { return context.get_mod_thumbnail(mod_id); });
}

std::string get_mod_id_from_filename(const std::filesystem::path& filename) {
    return locked([&](ModContext& context) { return context.get_mod_id_from_filename(filename); });
}

std::string get_mod_filename(const std::string& mod_id) {
    return locked([&](ModContext& context) { return context.get_mod_filename(mod_id); });
}

ConfigValue get_mod_config_value(size_t mod_index, const std::string& option_id) {
    return locked([&](ModContext& context) { return context.get_mod_config_value(mod_index, option_id); });
}

ConfigValue get_mod_config_value(const std::string& mod_id, const std::string& option_id) {
    return locked([&](ModContext& context) { return context.get_mod_config_value(mod_id, option_id); });
}

} // namespace morvex::mods
