/*
 * Holds replacement texture entries in a vector, plus a map from each entry's hash text, parsed as
 * hexadecimal, to its index; addReplacement and fixReplacement keep the two in step, and
 * buildHashMaps rebuilds the map from the vector. resolvePaths maps each entry's hash to a file in
 * a FileSystem. Entries with an explicit path are tried against each known extension; entries
 * without one are found through a table of file names keyed under the pack's automatic path
 * scheme. Operations and shifts set to Auto come from wildcard filters over the relative path: the
 * last matching filter wins, otherwise the configured default applies.
 */
#include "vesk_textures/vesk_replacement_database.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "vesk_textures/vesk_filesystem.h"

namespace Vesk {

namespace {

// Case-sensitive whole-text match; '*' matches any run of bytes (also '/' and
// none), '?' exactly one byte; there is no escape.
bool wildcardMatch(const std::string& text, const std::string& pattern) {
    // Greedy matching that backtracks to the most recent '*'. Text "a/b.png" with pattern "*.png":
    // the star is recorded at t=0, then mismatches against '.' move starText to 1, 2, 3, where
    // ".png" matches the rest and p ends at 5, the pattern's length.
    size_t t = 0;
    size_t p = 0;
    size_t starPattern = std::string::npos;
    size_t starText = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            t++;
            p++;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starPattern = p;
            starText = t;
            p++;
        } else if (starPattern != std::string::npos) {
            // Only the last star is retried, one more text byte at a time; an earlier star never
            // needs to take more bytes.
            starText++;
            t = starText;
            p = starPattern + 1;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest of the text.
    while (p < pattern.size() && pattern[p] == '*') {
        p++;
    }
    return p == pattern.size();
}

// The extension of a path's last component, as std::filesystem gives it.
std::string lowerExtension(const std::string& name) {
    // The extension includes its dot and is lowercased: "a/B.PNG" gives ".png", a name without a
    // dot gives an empty string.
    return ReplacementDatabase::toLower(std::filesystem::path(name).extension().string());
}

std::string fileNameOf(const std::string& name) { return std::filesystem::path(name).filename().string(); }

// The key a file name gives under the pack's automatic path scheme, if any.
bool autoPathKey(ReplacementAutoPath autoPath, const std::string& fileName, std::string& key) {
    // Rice names carry the key between the first '#' and the last '_': "NAME#ABCD1234_all.png"
    // gives "abcd1234".
    if (autoPath == ReplacementAutoPath::Rice) {
        size_t hash = fileName.find('#');
        size_t underscore = fileName.rfind('_');
        if (hash == std::string::npos || underscore == std::string::npos || underscore < hash) {
            return false;
        }
        key = ReplacementDatabase::toLower(fileName.substr(hash + 1, underscore - hash - 1));
        return true;
    }
    // Any other scheme takes everything before the first dot: "0123ABCD.dds" gives "0123abcd".
    key = ReplacementDatabase::toLower(fileName.substr(0, fileName.find('.')));
    return true;
}

} // namespace

void ReplacementDatabase::buildHashMaps() {
    // Entries with an empty hash text get no map slot; when two entries share a hash the later
    // index wins.
    hashToTextureIndex.clear();
    for (uint32_t i = 0; i < textures.size(); i++) {
        if (!textures[i].hashes.vesk.empty()) {
            hashToTextureIndex[stringToHash(textures[i].hashes.vesk)] = i;
        }
    }
}

uint32_t ReplacementDatabase::addReplacement(const ReplacementTexture& texture) {
    uint64_t hash = stringToHash(texture.hashes.vesk);
    auto found = hashToTextureIndex.find(hash);
    // A known hash replaces the entry in place and keeps its index.
    if (found != hashToTextureIndex.end()) {
        textures[found->second] = texture;
        return found->second;
    }
    uint32_t index = uint32_t(textures.size());
    hashToTextureIndex[hash] = index;
    textures.push_back(texture);
    return index;
}

void ReplacementDatabase::fixReplacement(const std::string& oldHash, const ReplacementTexture& texture) {
    auto found = hashToTextureIndex.find(stringToHash(oldHash));
    if (found == hashToTextureIndex.end()) {
        return;
    }
    // The entry keeps its index while its map key moves from the old hash to the new one.
    uint32_t index = found->second;
    textures[index] = texture;
    hashToTextureIndex.erase(found);
    hashToTextureIndex[stringToHash(texture.hashes.vesk)] = index;
}

ReplacementTexture ReplacementDatabase::getReplacement(uint64_t hash) const {
    auto found = hashToTextureIndex.find(hash);
    // Returns a copy, or a default-constructed texture when the hash is unknown.
    return found == hashToTextureIndex.end() ? ReplacementTexture() : textures[found->second];
}

ReplacementTexture ReplacementDatabase::getReplacement(const std::string& hash) const {
    return getReplacement(stringToHash(hash));
}

ReplacementOperation ReplacementDatabase::resolveOperation(const std::string& relativePath,
                                                           ReplacementOperation operation) const {
    // Only Auto is resolved through filters; an explicit operation stands as given.
    if (operation != ReplacementOperation::Auto) {
        return operation;
    }
    ReplacementOperation result = configuration.defaultOperation;
    // Every filter is tested: the last one that matches decides.
    for (const ReplacementOperationFilter& filter : operationFilters) {
        if (wildcardMatch(relativePath, filter.wildcard)) {
            result = filter.operation;
        }
    }
    return result;
}

ReplacementShift ReplacementDatabase::resolveShift(const std::string& relativePath, ReplacementShift shift) const {
    if (shift != ReplacementShift::Auto) {
        return shift;
    }
    ReplacementShift result = configuration.defaultShift;
    for (const ReplacementShiftFilter& filter : shiftFilters) {
        if (wildcardMatch(relativePath, filter.wildcard)) {
            result = filter.shift;
        }
    }
    return result;
}

void ReplacementDatabase::resolvePaths(const FileSystem* fileSystem, uint32_t directoryIndex,
                                       std::unordered_map<uint64_t, ReplacementResolvedPath>& resolvedPaths,
                                       bool ddsOnly, std::vector<uint64_t>* missingHashes,
                                       std::unordered_set<std::string>* preloadPaths) const {
    // Records one hash's resolved file together with both the filtered and the database operation
    // and shift, so they can be re-filtered later.
    auto resolve = [&](uint64_t hash, const std::string& path, ReplacementOperation operation, ReplacementShift shift) {
        // The first entry in database order that resolves a hash keeps it.
        if (resolvedPaths.count(hash) != 0) {
            return;
        }
        ReplacementResolvedPath& resolved = resolvedPaths[hash];
        resolved.directoryIndex = directoryIndex;
        resolved.hash = hash;
        resolved.relativePath = path;
        resolved.operation = resolveOperation(path, operation);
        resolved.databaseOperation = operation;
        resolved.shift = resolveShift(path, shift);
        resolved.databaseShift = shift;
        if (resolved.operation == ReplacementOperation::Preload && preloadPaths != nullptr) {
            preloadPaths->insert(path);
        }
    };

    // Key to path for every pack file with a known extension; a later file with the same key
    // replaces an earlier one in iteration order.
    std::unordered_map<std::string, std::string> autoPaths;
    for (auto it = fileSystem->begin(), end = fileSystem->end(); it != end; ++it) {
        const std::string& name = *it;
        std::string extension = lowerExtension(name);
        if (!isExtensionKnown(extension)) {
            continue;
        }
        std::string key;
        if (autoPathKey(configuration.autoPath, fileNameOf(name), key)) {
            autoPaths[key] = toForwardSlashes(name);
        }
    }

    for (const ReplacementTexture& texture : textures) {
        if (texture.path.empty()) {
            // Keys in autoPaths are lowercase, so the entry's hash text matches only in that form;
            // the result is stored under the entry's vesk hash whichever scheme found it.
            const std::string& key =
                configuration.autoPath == ReplacementAutoPath::Rice ? texture.hashes.rice : texture.hashes.vesk;
            auto found = autoPaths.find(key);
            if (found != autoPaths.end()) {
                resolve(stringToHash(texture.hashes.vesk), found->second, texture.operation, texture.shift);
            }
            continue;
        }
        uint64_t hash = stringToHash(texture.hashes.vesk);
        // Any known extension on the stored path is dropped, so every known extension is tried in
        // ReplacementKnownExtensions order and the first existing file wins.
        std::string base = removeKnownExtension(toForwardSlashes(texture.path));
        bool found = false;
        for (const char* extension : ReplacementKnownExtensions) {
            // The file system refuses candidates that lead outside the pack.
            std::string canonical = fileSystem->makeCanonical(base + extension);
            if (canonical.empty() || !fileSystem->exists(canonical)) {
                continue;
            }
            found = true;
            // With ddsOnly a found .png still counts as found, so the hash is not reported
            // missing, but it is not resolved and no later extension is tried.
            if (!ddsOnly || std::string(extension) != ".png") {
                resolve(hash, toForwardSlashes(canonical), texture.operation, texture.shift);
            }
            break;
        }
        // A hash is missing only when no extension gave an existing file.
        if (!found && missingHashes != nullptr) {
            missingHashes->push_back(hash);
        }
    }
}

void ReplacementDatabase::resolveOperations(
    std::unordered_map<uint64_t, ReplacementResolvedPath>& resolvedPaths) const {
    // Recomputed from the stored database values, so Auto entries pick up the current filters and
    // defaults without another file search.
    for (auto& [hash, resolved] : resolvedPaths) {
        resolved.operation = resolveOperation(resolved.relativePath, resolved.databaseOperation);
    }
}

void ReplacementDatabase::resolveShifts(std::unordered_map<uint64_t, ReplacementResolvedPath>& resolvedPaths) const {
    for (auto& [hash, resolved] : resolvedPaths) {
        resolved.shift = resolveShift(resolved.relativePath, resolved.databaseShift);
    }
}

// strtoull with base 16 also accepts a leading "0x", stops at the first non-hex character and
// saturates at ULLONG_MAX on overflow.
uint64_t ReplacementDatabase::stringToHash(const std::string& text) { return strtoull(text.c_str(), nullptr, 16); }

// Eight lowercase, zero-padded digits plus the terminator: 0xAB gives "000000ab".
std::string ReplacementDatabase::hashToString(uint32_t hash) {
    char text[9];
    snprintf(text, sizeof(text), "%08x", hash);
    return text;
}

std::string ReplacementDatabase::hashToString(uint64_t hash) {
    char text[17];
    snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::string ReplacementDatabase::toLower(std::string text) {
    for (char& c : text) {
        // The cast keeps tolower away from negative char values, which it does not accept.
        c = char(tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

bool ReplacementDatabase::isExtensionKnown(const std::string& extension) {
    for (const char* known : ReplacementKnownExtensions) {
        if (extension == known) {
            return true;
        }
    }
    return false;
}

// The suffix test ignores case, but the returned name keeps its case and loses its last four
// characters: "Tex/A.PNG" gives "Tex/A".
std::string ReplacementDatabase::removeKnownExtension(const std::string& name) {
    std::string lower = toLower(name);
    for (const char* known : ReplacementKnownExtensions) {
        if (endsWith(lower, known)) {
            return name.substr(0, name.size() - 4);
        }
    }
    return name;
}

bool ReplacementDatabase::endsWith(const std::string& text, const std::string& suffix) {
    // The size check comes first so that the start offset cannot wrap.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace Vesk
