/*
 * Installs mods in two phases around one Result. start_mod_installation opens each chosen file as
 * a zip: a ".mvm" or ".vkz" is copied whole to its staged path, and any other zip is treated as a
 * package whose root-level mod archives and ".so" libraries are extracted to staged paths. Each
 * recognised mod becomes a pending Installation, and the libraries of a package join its first
 * ".mvm". Problems become messages in the Result, not exceptions. The same Result must then go to
 * finish_mod_installation, which swaps every staged file into place, or to
 * cancel_mod_installation, which deletes them.
 */
#include "morvexui/mod_installer.h"

#include "mod_install_files.h"

#include "morvex_mods/manifest.h"
#include "morvex_mods/mod_files.h"
#include "morvex_mods/mod_system.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace morvexui {

namespace {

namespace fs = std::filesystem;
using morvex::mods::ZipModFileHandle;

constexpr const char* texture_pack_database = "vesk.json";
// Entry names this long or longer are not read.
constexpr size_t max_entry_name = 1024;

// Only these two extensions count as single mods here, and inside a package only they are read as
// mods.
bool is_mod_archive(const fs::path& path) { return path.extension() == ".mvm" || path.extension() == ".vkz"; }

// The whole entry name is lowered and compared, so only an entry at the archive's root matches, in
// any letter case.
bool has_texture_pack_database(const zip::Archive& archive) {
    return std::any_of(archive.entries().begin(), archive.entries().end(), [](const zip::Entry& entry) {
        std::string lower = entry.name;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        return lower == texture_pack_database;
    });
}

// Fills the installation's id, name and version from the archive: its manifest
// when it has one (a manifest that does not parse is not a mod), else a texture
// pack's database in a ".vkz". False when it is neither.
bool recognise(const ZipModFileHandle& zip, bool from_package, ModInstaller::Installation& installation) {
    bool has_manifest = false;
    // read_file reports through has_manifest whether the manifest exists, and a manifest always
    // wins over the texture-pack fallback.
    const std::vector<char> manifest_bytes = zip.read_file(ManifestFilename, has_manifest);
    if (has_manifest) {
        morvex::mods::ModManifest manifest;
        std::string error_param;
        if (morvex::mods::parse_manifest(manifest, manifest_bytes, error_param) != morvex::mods::ModOpenError::Good) {
            return false;
        }
        installation.mod_id = manifest.mod_id;
        installation.display_name = manifest.display_name;
        installation.mod_version = manifest.version;
        return true;
    }
    // The fallback needs both a ".vkz" name and the root database; the id and name are the file
    // stem, so "pack.vkz" gives "pack".
    if (installation.mod_file.extension() != ".vkz" || !has_texture_pack_database(zip.archive())) return false;
    installation.mod_id = installation.mod_file.stem().string();
    installation.display_name = installation.mod_id;
    // A texture pack from a package gets a default-constructed Version, while a single file gets
    // 0.0.0 with an empty label.
    installation.mod_version = from_package ? morvex::Version{} : morvex::Version{0, 0, 0, ""};
    return true;
}

// The final path of a package entry: only a plain file name, which then lies
// directly in the mods folder. Names with folders or backslashes, "." and
// "..", empty and overlong names give nothing.
std::optional<fs::path> entry_final_path(const fs::path& mods_folder, const std::string& name) {
    // The length check runs before any path is built.
    if (name.empty() || name.size() >= max_entry_name || name == "." || name == "..") return std::nullopt;
    // The explicit length 3 keeps the NUL in the set, because a plain literal would end there.
    // "sub/a.mvm" and "a\b.mvm" give nothing, while "a.mvm" becomes mods_folder/a.mvm.
    if (name.find_first_of(std::string("/\\\0", 3)) != std::string::npos) return std::nullopt;
    fs::path final_path = mods_folder / name;
    // This rejects any name that the path type still splits into more than one component below
    // mods_folder.
    if (final_path.parent_path() != mods_folder) return std::nullopt;
    return final_path;
}

// Extraction of one package's entries under the package's byte cap and the
// room left on the mods folder's disk.
class PackageExtractor {
public:
    PackageExtractor(const ZipModFileHandle& zip, const fs::path& mods_folder) : zip_(zip), mods_folder_(mods_folder) {}

    enum class Outcome { Written, CannotCreate, Failed };

    // Writes the entry to `path`; nothing is left at `path` unless it was written.
    Outcome extract(const zip::Entry& entry, const fs::path& path) {
        StagedFile out;
        // The file is made before the checks, so CannotCreate alone means the folder could not
        // take a new file. Each later failure removes it again.
        if (!out.create(path)) return Outcome::CannotCreate;
        std::error_code error;
        const fs::space_info space = fs::space(mods_folder_, error);
        // The subtraction cannot wrap, because extracted_ grows only by sizes that passed this
        // test. With 90 of a 100-byte cap used, a 20-byte entry fails, since 20 > 10.
        if (error || entry.uncompressed_size > space.available ||
            entry.uncompressed_size > max_package_extracted_bytes - extracted_) {
            out.close();
            remove_quietly(path);
            return Outcome::Failed;
        }
        zip::Limits limits;
        limits.max_entry_size = max_package_extracted_bytes;
        const zip::Error result = zip::extract_entry(
            zip_.archive().bytes(), entry,
            [&](uint64_t offset, std::span<const uint8_t> data) {
                // A short write makes the callback return false, which fails the extraction.
                return zip_write_func(&out, offset, data.data(), data.size()) == data.size();
            },
            limits);
        // The close is checked even after a good extraction, because bytes still buffered can be
        // lost while flushing.
        const bool closed = out.close();
        if (result != zip::Error::None || !closed) {
            remove_quietly(path);
            return Outcome::Failed;
        }
        // The running total adds the entry's declared uncompressed size.
        extracted_ += entry.uncompressed_size;
        return Outcome::Written;
    }

private:
    const ZipModFileHandle& zip_;
    fs::path mods_folder_;
    // This total covers a single package, since each package gets an extractor of its own.
    uint64_t extracted_ = 0;
};

void start_single_mod_installation(const fs::path& file_path, const ZipModFileHandle& zip, ModInstaller::Result& result) {
    ModInstaller::Installation installation;
    installation.mod_file = morvex::mods::get_mods_directory() / file_path.filename();
    const fs::path staged = staged_path(installation.mod_file);
    if (!recognise(zip, false, installation)) {
        result.error_messages.push_back(file_path.string() + " is not a mod.");
        // A file that is not a mod leaves nothing at its staged name.
        remove_quietly(staged);
        return;
    }
    // copy_to_new_file fails when something is already at the staged path.
    if (!copy_to_new_file(file_path, staged)) {
        result.error_messages.push_back("Unable to install " + file_path.filename().string() + " to mod directory.");
        return;
    }
    // This only marks the installation for confirmation. The real overwrite happens in
    // finish_mod_installation.
    installation.needs_overwrite_confirmation = exists_no_follow(installation.mod_file);
    result.pending_installations.push_back(std::move(installation));
}

void start_package_mod_installation(const fs::path& file_path, const ZipModFileHandle& zip,
                                    ModInstaller::Result& result) {
    const fs::path mods_folder = morvex::mods::get_mods_directory();
    const std::string package_name = file_path.filename().string();
    const std::string install_failure = "Failed to install " + package_name + " to mod directory.";
    PackageExtractor extractor(zip, mods_folder);
    // found_mod is set as soon as a mod-archive entry appears, even if that entry then fails, so
    // "No mods found" means the package held no such entry at all.
    bool found_mod = false;
    // This is an index into pending_installations, not a reference, because the vector grows later
    // in the loop.
    std::optional<size_t> first_mvm;
    std::vector<fs::path> libraries;
    for (const zip::Entry& entry : zip.archive().entries()) {
        // Links, directories and entries rejected by entry_final_path, such as files in
        // subfolders, are skipped silently.
        if (entry.is_symlink || entry.is_directory) continue;
        const std::optional<fs::path> final_path = entry_final_path(mods_folder, entry.name);
        if (!final_path) continue;
        const fs::path staged = staged_path(*final_path);
        if (is_mod_archive(*final_path)) {
            found_mod = true;
            const std::string invalid =
                "Invalid mod (" + final_path->filename().string() + ") in " + package_name + ".";
            const PackageExtractor::Outcome outcome = extractor.extract(entry, staged);
            if (outcome != PackageExtractor::Outcome::Written) {
                result.error_messages.push_back(outcome == PackageExtractor::Outcome::CannotCreate
                                                    ? "Unable to write to mod directory."
                                                    : install_failure);
                continue;
            }
            morvex::mods::ModOpenError error;
            bool recognised = false;
            ModInstaller::Installation installation;
            installation.mod_file = *final_path;
            {
                // The block ends the staged archive's handle before the staged file is removed or
                // later renamed.
                const ZipModFileHandle staged_zip(staged, error);
                recognised = error == morvex::mods::ModOpenError::Good && recognise(staged_zip, true, installation);
            }
            if (!recognised) {
                result.error_messages.push_back(invalid);
                remove_quietly(staged);
                continue;
            }
            installation.needs_overwrite_confirmation = exists_no_follow(*final_path);
            // Only a ".mvm" can own the package's libraries; a ".vkz" never does.
            if (!first_mvm && final_path->extension() == ".mvm") first_mvm = result.pending_installations.size();
            result.pending_installations.push_back(std::move(installation));
        } else if (is_dynamic_lib(*final_path)) {
            if (extractor.extract(entry, staged) != PackageExtractor::Outcome::Written) {
                result.error_messages.push_back(install_failure);
                continue;
            }
            libraries.push_back(*final_path);
        }
    }
    // Libraries are attached after the loop because the ".mvm" may come after them in the archive.
    // Without one, their staged copies are deleted.
    for (const fs::path& library : libraries) {
        if (!first_mvm) {
            remove_quietly(staged_path(library));
            continue;
        }
        ModInstaller::Installation& owner = result.pending_installations[*first_mvm];
        owner.additional_files.push_back(library);
        // A single library that already exists makes the whole owning installation ask for
        // confirmation.
        if (exists_no_follow(library)) owner.needs_overwrite_confirmation = true;
    }
    if (!found_mod) result.error_messages.push_back("No mods found in " + package_name + ".");
}

} // namespace

bool is_dynamic_lib(const fs::path& path) { return path.extension() == ".so"; }

void ModInstaller::start_mod_installation(const std::list<fs::path>& file_paths, ProgressCallback, Result& result) {
    // The Result is reset so that nothing pending from an earlier call gets finished later.
    result = Result{};
    // If any chosen path is a ".so", the whole batch is refused before anything is staged.
    if (std::any_of(file_paths.begin(), file_paths.end(), [](const fs::path& path) { return is_dynamic_lib(path); })) {
        result.error_messages.push_back(
            "The provided mod(s) must be installed without extracting the ZIP file(s). Please install the mod ZIP "
            "file(s) directly.");
        return;
    }
    for (const fs::path& file_path : file_paths) {
        morvex::mods::ModOpenError error;
        const ZipModFileHandle zip(file_path, error);
        if (error != morvex::mods::ModOpenError::Good) {
            result.error_messages.push_back(file_path.filename().string() + " is not a valid zip or mod.");
            continue;
        }
        if (is_mod_archive(file_path)) {
            start_single_mod_installation(file_path, zip, result);
        } else {
            start_package_mod_installation(file_path, zip, result);
        }
    }
}

void ModInstaller::finish_mod_installation(const Result& result, std::vector<std::string>& errors) {
    errors.clear();
    for (const Installation& installation : result.pending_installations) {
        // Each mod file is swapped first, then its libraries. The errors list is cleared above, so
        // it holds only this call's "Unable to rename" messages.
        remove_and_rename(errors, installation.mod_file);
        for (const fs::path& file : installation.additional_files) remove_and_rename(errors, file);
    }
}

void ModInstaller::cancel_mod_installation(const Result& result, std::vector<std::string>& errors) {
    errors.clear();
    for (const Installation& installation : result.pending_installations) {
        // Only staged copies are removed; files already in place are untouched, and no messages
        // are added.
        remove_quietly(staged_path(installation.mod_file));
        for (const fs::path& file : installation.additional_files) remove_quietly(staged_path(file));
    }
}

} // namespace morvexui
