/*
 * Opens a mod from a path or from bytes in memory and registers it without loading it. Both entry
 * points build a file handle, a zip archive for a file or bytes and a loose handle for a folder,
 * and pass it to open_mod_from_manifest. That function reads or makes up the manifest, claims the
 * mod id, maps game ids to indices, detects content types, reads config and thumbnail, and hands
 * everything to add_opened_mod.
 */
#include <memory>

#include "morvex_mods/mod_context.h"

namespace morvex::mods {

ModOpenError ModContext::open_mod_from_path(const std::filesystem::path& path, std::string& error_param,
                                            const std::vector<ModContentTypeId>& supported_content_types,
                                            bool requires_manifest) {
    ModManifest manifest;
    manifest.mod_root_path = path;
    error_param.clear();

    std::error_code error;
    std::filesystem::file_status status = std::filesystem::status(path, error);
    // A status error is treated like a missing path.
    if (error || !std::filesystem::exists(status)) {
        return ModOpenError::DoesNotExist;
    }
    ModOpenError opened = ModOpenError::Good;
    if (std::filesystem::is_regular_file(status)) {
        auto archive = std::make_unique<ZipModFileHandle>(path, opened);
        // Any open failure text from the archive is kept as the error detail.
        error_param = archive->open_failure();
        manifest.file_handle = std::move(archive);
    } else if (std::filesystem::is_directory(status)) {
        manifest.file_handle = std::make_unique<LooseModFileHandle>(path, opened);
    } else {
        return ModOpenError::NotAFileOrFolder;
    }
    if (opened != ModOpenError::Good) {
        return opened;
    }
    return open_mod_from_manifest(manifest, error_param, supported_content_types, requires_manifest);
}

ModOpenError ModContext::open_mod_from_memory(std::span<const uint8_t> bytes, std::string& error_param,
                                              const std::vector<ModContentTypeId>& supported_content_types,
                                              bool requires_manifest) {
    ModManifest manifest;
    ModOpenError opened = ModOpenError::Good;
    auto archive = std::make_unique<ZipModFileHandle>(bytes, opened);
    // Any archive open failure becomes InvalidZip here, whatever code the handle reported.
    if (opened != ModOpenError::Good) {
        error_param = archive->open_failure();
        return ModOpenError::InvalidZip;
    }
    manifest.file_handle = std::move(archive);
    return open_mod_from_manifest(manifest, error_param, supported_content_types, requires_manifest);
}

ModOpenError ModContext::open_mod_from_manifest(ModManifest& manifest, std::string& error_param,
                                                const std::vector<ModContentTypeId>& supported_content_types,
                                                bool requires_manifest) {
    const ModFileHandle& files = *manifest.file_handle;
    bool has_manifest = false;
    std::vector<char> manifest_data = files.read_file(mod_manifest_name, has_manifest);
    if (has_manifest) {
        if (ModOpenError error = parse_manifest(manifest, manifest_data, error_param); error != ModOpenError::Good) {
            return error;
        }
    } else if (requires_manifest) {
        return ModOpenError::MissingManifest;
    } else {
        // A content pack without a manifest counts as made for every game and
        // is named after its file. The name is one component of a folder
        // listing, so it cannot lead its option file or save folder elsewhere.
        ModManifest made_up;
        // A fresh manifest keeps only the root path and file handle, so every other field starts
        // at its default.
        made_up.mod_root_path = std::move(manifest.mod_root_path);
        made_up.file_handle = std::move(manifest.file_handle);
        manifest = std::move(made_up);
        // Game ids are placed at their registered indices, so the pack lists every known game.
        manifest.mod_game_ids.resize(mod_game_ids_.size());
        for (const auto& [game_id, index] : mod_game_ids_) {
            manifest.mod_game_ids[index] = game_id;
        }
        // The id is the file name without its extension: "hd_textures.zip" gives "hd_textures".
        manifest.mod_id = manifest.mod_root_path.stem().string();
        manifest.display_name = manifest.mod_id;
        manifest.authors = {"Unknown"};
    }

    if (mod_ids_.contains(manifest.mod_id)) {
        error_param = manifest.mod_id;
        return ModOpenError::DuplicateMod;
    }
    // Taken before the game check: a mod for another game still holds its id.
    mod_ids_.insert(manifest.mod_id);

    std::vector<size_t> game_indices;
    // Every listed game must be known, and one unknown id rejects the mod with that id as the
    // detail. An empty list gives no game indices.
    for (const std::string& game_id : manifest.mod_game_ids) {
        auto game = mod_game_ids_.find(game_id);
        if (game == mod_game_ids_.end()) {
            error_param = game_id;
            return ModOpenError::WrongGame;
        }
        game_indices.push_back(game->second);
    }

    std::vector<ModContentTypeId> content_types;
    auto look_for = [&](ModContentTypeId id) {
        if (manifest.file_handle->file_exists(content_types_[id.value].content_filename)) {
            content_types.push_back(id);
        }
    };
    // An empty supported list means every registered content type is checked. A type counts if its
    // content file exists in the mod.
    if (supported_content_types.empty()) {
        for (size_t i = 0; i < content_types_.size(); i++) {
            look_for(ModContentTypeId{i});
        }
    } else {
        for (ModContentTypeId id : supported_content_types) {
            look_for(id);
        }
    }

    ConfigStorage storage;
    // Config values are read from the mod id's .json file in the config directory, against the
    // manifest's schema.
    parse_mod_config_storage(mod_config_directory_ / (manifest.mod_id + ".json"), manifest.mod_id, storage,
                             manifest.config_schema);

    bool has_thumbnail = false;
    // DDS is preferred over PNG. With neither, the thumbnail is empty.
    std::vector<char> thumbnail = manifest.file_handle->read_file(thumbnail_dds_name, has_thumbnail);
    if (!has_thumbnail) {
        thumbnail = manifest.file_handle->read_file(thumbnail_png_name, has_thumbnail);
    }

    add_opened_mod(std::move(manifest), std::move(storage), std::move(game_indices), std::move(content_types),
                   std::move(thumbnail));
    return ModOpenError::Good;
}

} // namespace morvex::mods
