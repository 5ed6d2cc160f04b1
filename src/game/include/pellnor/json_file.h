#pragma once
// Reading a settings file without trusting it: the size and the nesting are
// bounded, and a read error is a status rather than an exception thrown out of
// the stream (a folder in place of the file opens, then fails on the first read).

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <istream>
#include <string>
#include <system_error>

namespace pellnor {

// Settings files hold a few kilobytes; anything larger or deeper is refused
// before it can cost memory and start-up time out of all proportion.
constexpr size_t max_json_file_size = size_t{1} << 20;
// "controls.json", the deepest file, nests four levels.
constexpr int max_json_depth = 8;

enum class JsonReadStatus { Read, Missing, NotAFile, Unreadable, TooLarge, TooDeep, NotJson };

struct JsonReadResult {
    JsonReadStatus status = JsonReadStatus::Read;
    std::error_code error; // the system's reason, for Unreadable
    bool ok() const { return status == JsonReadStatus::Read; }
};

// Reads the rest of the stream and parses it into out (left as it was unless Read).
JsonReadResult read_json_stream(std::istream& stream, nlohmann::json& out);
// Opens and reads one file; Missing when there is no entry of that name,
// NotAFile for a pipe, socket or device (which could block or never end).
JsonReadResult read_json_file(const std::filesystem::path& path, nlohmann::json& out);
// The failure as the end of a sentence about the file, e.g. "is not valid JSON".
std::string describe(const JsonReadResult& result);

} // namespace pellnor
