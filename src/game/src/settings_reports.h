#pragma once
// What the settings files tell the user when reading or writing them fails:
// one line per event naming the file, through the runtime's message path (a
// line on standard error before the runtime has installed its box).

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "pellnor/json_file.h"

namespace pellnor {

// After a file and then its backup were tried. Silent when the file was read,
// and when neither exists (a fresh data folder).
void report_read_fallback(const std::filesystem::path& file, const JsonReadResult& read,
                          const JsonReadResult& backup_read);

// The data folder could not be created; `consequence` ends the line.
void report_folder_failure(const std::filesystem::path& folder, const std::error_code& error, const char* consequence);

// Saves files of one folder and reports those that failed in one line, so a
// read-only folder or a full disk says so once per save sequence.
class SettingsWrites {
public:
    explicit SettingsWrites(std::filesystem::path folder) : folder_(std::move(folder)) {}
    // Writes folder / name through the backup writer.
    void save(const char* name, const nlohmann::json& value);
    // The one line for every failed file, if any failed.
    void report() const;

private:
    std::filesystem::path folder_;
    std::vector<std::string> failed_;
    std::error_code first_error_;
};

} // namespace pellnor
