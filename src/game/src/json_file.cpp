/*
 * Reads a JSON document from a file or stream into an nlohmann::json and reports the outcome as a
 * status instead of throwing. read_json_file refuses special files and tells a missing file apart
 * from other open failures. It then passes the stream to read_json_stream, which gathers all the
 * text in 64 KiB chunks while enforcing max_json_file_size, refuses deep nesting with a bracket
 * scan, and parses without exceptions. describe turns a result into a phrase that follows a file's
 * name.
 */
#include "pellnor/json_file.h"

#include <cerrno>
#include <fstream>
#include <string_view>

#include "backup_file/backup_file.h"

namespace pellnor {
namespace {

// Whether arrays and objects nest deeper than limit; brackets inside strings do
// not count. Malformed text is left for the parser to refuse.
bool nests_deeper_than(std::string_view text, int limit) {
    int depth = 0;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); i++) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                // Skips the character after a backslash, so an escaped quote such as \" does not
                // end the string.
                i++;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) {
                return true;
            }
        } else if (c == ']' || c == '}') {
            depth--;
        }
    }
    return false;
}

} // namespace

JsonReadResult read_json_stream(std::istream& stream, nlohmann::json& out) {
    std::string text;
    char chunk[1 << 16];
    // A short final read sets eofbit and failbit, which ends the loop; its partial chunk is still
    // appended, because gcount counts it.
    while (stream) {
        // Reset before each read so that an errno value left by earlier calls is not taken for
        // this read's error.
        errno = 0;
        // istream::read turns the file buffer's exception on a failed read into badbit.
        stream.read(chunk, sizeof(chunk));
        if (stream.bad()) {
            return {JsonReadStatus::Unreadable, backup_file::last_system_error()};
        }
        text.append(chunk, static_cast<size_t>(stream.gcount()));
        // Checked after each chunk, so at most one chunk past the limit is held before the read is
        // refused.
        if (text.size() > max_json_file_size) {
            return {JsonReadStatus::TooLarge, {}};
        }
    }
    // Runs before parsing, so text that nests too deeply never reaches the parser.
    if (nests_deeper_than(text, max_json_depth)) {
        return {JsonReadStatus::TooDeep, {}};
    }
    // With no callback and exceptions off, invalid text yields a discarded value rather than
    // throwing.
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded()) {
        return {JsonReadStatus::NotJson, {}};
    }
    // out is assigned only here, so every failure path leaves its previous content unchanged.
    out = std::move(parsed);
    return {};
}

JsonReadResult read_json_file(const std::filesystem::path& path, nlohmann::json& out) {
    if (backup_file::is_special_file(path)) {
        return {JsonReadStatus::NotAFile, {}};
    }
    errno = 0;
    std::ifstream stream(path, std::ios::binary);
    if (!stream.is_open()) {
        // Only ENOENT counts as Missing; any other open failure becomes Unreadable and carries the
        // system error.
        if (errno == ENOENT) {
            return {JsonReadStatus::Missing, {}};
        }
        return {JsonReadStatus::Unreadable, backup_file::last_system_error()};
    }
    return read_json_stream(stream, out);
}

std::string describe(const JsonReadResult& result) {
    switch (result.status) {
    case JsonReadStatus::Read: return "was read";
    case JsonReadStatus::Missing: return "is missing";
    case JsonReadStatus::NotAFile: return "is not a regular file";
    case JsonReadStatus::Unreadable: return "cannot be read (" + result.error.message() + ")";
    // Shifting by 20 gives whole MiB rounded down, e.g. 8388608 >> 20 = 8.
    case JsonReadStatus::TooLarge: return "is larger than " + std::to_string(max_json_file_size >> 20) + " MiB";
    case JsonReadStatus::TooDeep: return "nests deeper than " + std::to_string(max_json_depth) + " levels";
    case JsonReadStatus::NotJson: return "is not valid JSON";
    }
    // Reached only for a status value outside the named cases.
    return "cannot be read";
}

} // namespace pellnor
