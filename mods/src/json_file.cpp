/*
 * Parses JSON text with a nesting limit and reads the mod system's own JSON files. The file reader
 * hands the whole main file to the depth-checked parser and, on any failure, parses the backup
 * copy the same way.
 */
#include "json_file.h"

#include <fstream>
#include <iterator>

#include "backup_file/backup_file.h"

namespace morvex::mods {
namespace {

std::optional<nlohmann::json> parse_stream(std::ifstream& stream) {
    if (!stream.is_open()) {
        return std::nullopt;
    }
    // Reads the whole stream into memory; a read failure that sets badbit gives nothing rather
    // than a partial parse.
    std::vector<char> text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    if (stream.bad()) {
        return std::nullopt;
    }
    return parse_json_text(text);
}

} // namespace

std::optional<nlohmann::json> parse_json_text(std::span<const char> text) {
    bool too_deep = false;
    nlohmann::json::parser_callback_t watch_depth = [&too_deep](int depth, nlohmann::json::parse_event_t,
                                                                nlohmann::json&) {
        // Once the flag is set it stays set, so every later callback returns false and the check
        // after parsing rejects the value.
        if (depth > max_json_depth) {
            too_deep = true;
        }
        return !too_deep;
    };
    nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), watch_depth, false);
    if (value.is_discarded() || too_deep) {
        return std::nullopt;
    }
    return value;
}

std::optional<nlohmann::json> read_json_file_with_backup(const std::filesystem::path& path) {
    std::ifstream file = backup_file::open_input_file(path, std::ios::binary);
    if (std::optional<nlohmann::json> value = parse_stream(file)) {
        return value;
    }
    std::ifstream backup = backup_file::open_input_backup_file(path, std::ios::binary);
    return parse_stream(backup);
}

} // namespace morvex::mods
