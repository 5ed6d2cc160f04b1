/*
 * Turns settings read and write failures into single lines for the runtime's message box. Reads
 * are reported once per file, after both the file and its backup were tried. Writes are collected
 * by a SettingsWrites over one save sequence and reported together by report().
 */
#include "settings_reports.h"

#include "backup_file/backup_file.h"
#include "pellnor/settings_files.h"
#include "tessavarine/error_handling.h"

namespace pellnor {

void report_read_fallback(const std::filesystem::path& file, const JsonReadResult& read,
                          const JsonReadResult& backup_read) {
    // Only a status of Missing counts as absent. Any other failure of the main file is reported,
    // even when the backup was then read.
    const bool file_missing = read.status == JsonReadStatus::Missing;
    const bool backup_missing = backup_read.status == JsonReadStatus::Missing;
    // There are three silent cases: the file was read, neither file exists, or only the backup
    // exists and it was read.
    if (read.ok() || (file_missing && (backup_missing || backup_read.ok()))) {
        return;
    }
    // Only the backup's file name goes into the line, because the folder is already shown in the
    // main file's path.
    const std::string backup = backup_file::backup_path(file).filename().string();
    std::string line = "Settings file " + file.string() + " " + describe(read);
    if (backup_read.ok()) {
        line += "; its backup " + backup + " was read instead";
    } else {
        // A missing backup reads "and has no backup". A backup that fails in any other way gets
        // its own describe() text.
        line += backup_missing ? " and has no backup" : " and its backup " + backup + " " + describe(backup_read);
        line += "; the defaults are used";
    }
    tessavarine::error_handling::message_box(line.c_str());
}

void report_folder_failure(const std::filesystem::path& folder, const std::error_code& error, const char* consequence) {
    const std::string line =
        "Cannot create the data folder " + folder.string() + " (" + error.message() + "); " + consequence;
    tessavarine::error_handling::message_box(line.c_str());
}

void SettingsWrites::save(const char* name, const nlohmann::json& value) {
    // The file is written into the folder given at construction. A failure is recorded here rather
    // than shown at once.
    const std::error_code error = write_json_with_backups(folder_ / name, value);
    if (error) {
        if (failed_.empty()) {
            // Only the first failure's error is kept, so the reported reason belongs to the first
            // failed file.
            first_error_ = error;
        }
        // Names are appended in save order, and a name saved twice and failing twice appears
        // twice.
        failed_.emplace_back(name);
    }
}

// The failures are not cleared, so a second call shows the same line again.
void SettingsWrites::report() const {
    if (failed_.empty()) {
        return;
    }
    std::string line = "Cannot save the settings file";
    // For example, failures of a.json and b.json give "Cannot save the settings files a.json,
    // b.json in <folder> (<first error>)".
    line += failed_.size() > 1 ? "s " : " ";
    for (size_t i = 0; i < failed_.size(); i++) {
        line += (i == 0 ? "" : ", ") + failed_[i];
    }
    line += " in " + folder_.string() + " (" + first_error_.message() + ")";
    tessavarine::error_handling::message_box(line.c_str());
}

} // namespace pellnor
