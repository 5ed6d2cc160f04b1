#pragma once
// The database of one texture pack ("vesk.json"): which image replaces which
// texture hash, how it is loaded (operation) and which shift goes with it.

#include <array>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

namespace Vesk {

class FileSystem;

constexpr const char* ReplacementDatabaseFilename = "vesk.json";
constexpr const char* ReplacementLowMipCacheFilename = "vesk-low-mip-cache.bin";
constexpr const char* ReplacementPackExtension = ".vkz";
// Image extensions a pack file may have, in the order they are tried.
constexpr std::array<const char*, 2> ReplacementKnownExtensions = {".dds", ".png"};

enum class ReplacementAutoPath : uint32_t {
    Vesk = 0,
    Rice = 1,
};

enum class ReplacementOperation : uint32_t {
    Preload = 0,
    Stream = 1,
    Stall = 2,
    Auto = 3,
};

enum class ReplacementShift : uint32_t {
    None = 0,
    Half = 1,
    Auto = 2,
};

struct ReplacementHashes {
    std::string vesk; // texture hash as 16 lower-case hexadecimal digits
    std::string rice; // key of the image under the Rice file-naming scheme
};

struct ReplacementTexture {
    std::string path; // relative to the pack root, with or without a known extension
    ReplacementHashes hashes;
    ReplacementOperation operation = ReplacementOperation::Auto;
    ReplacementShift shift = ReplacementShift::Auto;
};

struct ReplacementOperationFilter {
    std::string wildcard;
    ReplacementOperation operation = ReplacementOperation::Stream;
};

struct ReplacementShiftFilter {
    std::string wildcard;
    ReplacementShift shift = ReplacementShift::Half;
};

struct ReplacementConfiguration {
    static constexpr uint32_t CurrentVersion = 3;

    ReplacementAutoPath autoPath = ReplacementAutoPath::Vesk;
    ReplacementOperation defaultOperation = ReplacementOperation::Stream;
    ReplacementShift defaultShift = ReplacementShift::Half;
    uint32_t configurationVersion = CurrentVersion;
    uint32_t hashVersion = 5; // texture hash version the pack's hash texts use
};

// One hash resolved to a file of one pack.
struct ReplacementResolvedPath {
    uint32_t directoryIndex = 0;
    uint64_t hash = 0;
    std::string relativePath; // with extension and '/' separators
    ReplacementOperation operation = ReplacementOperation::Auto;
    ReplacementOperation databaseOperation = ReplacementOperation::Auto;
    ReplacementShift shift = ReplacementShift::Auto;
    ReplacementShift databaseShift = ReplacementShift::Auto;
};

// vesk_replacement_database.cpp
// Not thread-safe: the owner serialises every use.
struct ReplacementDatabase {
    ReplacementConfiguration configuration;
    std::vector<ReplacementTexture> textures;
    std::vector<ReplacementOperationFilter> operationFilters;
    std::vector<ReplacementShiftFilter> shiftFilters;
    std::vector<std::string> extraFiles;
    // Hash of every non-empty vesk text -> index of the last entry with it.
    std::unordered_map<uint64_t, uint32_t> hashToTextureIndex;

    void buildHashMaps();
    uint32_t addReplacement(const ReplacementTexture& texture);
    void fixReplacement(const std::string& oldHash, const ReplacementTexture& texture);
    ReplacementTexture getReplacement(uint64_t hash) const;
    ReplacementTexture getReplacement(const std::string& hash) const;
    ReplacementOperation resolveOperation(const std::string& relativePath, ReplacementOperation operation) const;
    ReplacementShift resolveShift(const std::string& relativePath, ReplacementShift shift) const;
    void resolvePaths(const FileSystem* fileSystem, uint32_t directoryIndex,
                      std::unordered_map<uint64_t, ReplacementResolvedPath>& resolvedPaths, bool ddsOnly,
                      std::vector<uint64_t>* missingHashes = nullptr,
                      std::unordered_set<std::string>* preloadPaths = nullptr) const;
    void resolveOperations(std::unordered_map<uint64_t, ReplacementResolvedPath>& resolvedPaths) const;
    void resolveShifts(std::unordered_map<uint64_t, ReplacementResolvedPath>& resolvedPaths) const;

    static uint64_t stringToHash(const std::string& text);
    static std::string hashToString(uint32_t hash);
    static std::string hashToString(uint64_t hash);
    static std::string toLower(std::string text);
    static bool isExtensionKnown(const std::string& extension);
    static std::string removeKnownExtension(const std::string& name);
    static bool endsWith(const std::string& text, const std::string& suffix);
};

// vesk_replacement_database_json.cpp
// The file format; from_json throws the JSON library's type errors.
NLOHMANN_JSON_SERIALIZE_ENUM(ReplacementAutoPath, {
                                                      {ReplacementAutoPath::Vesk, "vesk"},
                                                      {ReplacementAutoPath::Rice, "rice"},
                                                  })

NLOHMANN_JSON_SERIALIZE_ENUM(ReplacementOperation, {
                                                       {ReplacementOperation::Preload, "preload"},
                                                       {ReplacementOperation::Stream, "stream"},
                                                       {ReplacementOperation::Stall, "stall"},
                                                       {ReplacementOperation::Auto, "auto"},
                                                   })

NLOHMANN_JSON_SERIALIZE_ENUM(ReplacementShift, {
                                                   {ReplacementShift::None, "none"},
                                                   {ReplacementShift::Half, "half"},
                                                   {ReplacementShift::Auto, "auto"},
                                               })

void to_json(nlohmann::json& j, const ReplacementConfiguration& configuration);
void from_json(const nlohmann::json& j, ReplacementConfiguration& configuration);
void to_json(nlohmann::json& j, const ReplacementHashes& hashes);
void from_json(const nlohmann::json& j, ReplacementHashes& hashes);
void to_json(nlohmann::json& j, const ReplacementTexture& texture);
void from_json(const nlohmann::json& j, ReplacementTexture& texture);
void to_json(nlohmann::json& j, const ReplacementOperationFilter& filter);
void from_json(const nlohmann::json& j, ReplacementOperationFilter& filter);
void to_json(nlohmann::json& j, const ReplacementShiftFilter& filter);
void from_json(const nlohmann::json& j, ReplacementShiftFilter& filter);
void to_json(nlohmann::json& j, const ReplacementDatabase& database);
void from_json(const nlohmann::json& j, ReplacementDatabase& database);

// vesk_replacement_database_file.cpp
// Writes the database as JSON indented by 4, a line end, and flushes. False on
// a stream failure; a JSON error prints "JSON writing error: %s\n".
bool writeReplacementDatabase(std::ostream& stream, const ReplacementDatabase& database);

// Saves the database as folder/"vesk.json". The new content is written and
// synced to "vesk.json.new" first and only then renamed over "vesk.json", so the
// file in place is always complete; the previous content is kept as
// "vesk.json.old". Failures print their message to standard error.
bool saveReplacementDatabaseFile(const std::filesystem::path& folder, const ReplacementDatabase& database);

} // namespace Vesk
