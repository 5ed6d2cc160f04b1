#pragma once
// The frame state's bridge from TMEM to the texture cache: hashes what each
// tile samples, queues every hash once (again after the cache evicted it), and
// while a dump folder is chosen writes the dump files pack authors turn into
// replacement packs. Gfx Thread only, inside the full sync; no lock.

#include <cstdint>
#include <filesystem>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "vesk_base/vesk_load_records.h"
#include "vesk_dl/vesk_services.h"
#include "vesk_textures/vesk_tmem_layout.h"

namespace Vesk {

class TextureCache;

// vesk_texture_manager.cpp
class TextureManager : public TextureManagerServices {
public:
    explicit TextureManager(TextureCache* textureCache);

    void uploadEmpty(uint64_t creationFrame, uint16_t width, uint16_t height, uint64_t hash) override;
    uint64_t uploadTMEM(const State& state, const LoadTile& loadTile, uint64_t creationFrame, uint16_t offset,
                        uint16_t byteCount, uint16_t width, uint16_t height, uint32_t tlut) override;
    uint64_t uploadTexture(const State& state, const LoadTile& loadTile, uint64_t creationFrame, uint16_t width,
                           uint16_t height, uint32_t tlut) override;
    void removeHashes(const std::vector<uint64_t>& hashes) override;
    void setDumpFolder(const std::filesystem::path& folder) override;
    // Empty while dumping is off.
    const std::filesystem::path& dumpFolder() const { return dumpFolderPath; }

    // vesk_texture_dump.cpp
    // Writes the dump files of a hash the first time it is seen in the current
    // folder (a failed dump is not tried again).
    void dumpTexture(uint64_t hash, const State& state, const LoadTile& loadTile, uint16_t width, uint16_t height,
                     uint32_t tlut, bool writePNG);

private:
    TextureCache* textureCache;
    // Hashes queued for upload and not evicted since.
    std::set<uint64_t> uploadedHashes;
    // Hashes whose files were written into the current folder.
    std::set<uint64_t> dumpedHashes;
    // Pixels of the PNG dumps, reused from dump to dump.
    std::vector<uint32_t> decodedPixels;
    std::filesystem::path dumpFolderPath;
};

// vesk_texture_dump.cpp
// The JSON of the dump files; readers take a missing key as 0.
NLOHMANN_JSON_SERIALIZE_ENUM(LoadOperation::Type, {
                                                      {LoadOperation::Type::Tile, "Tile"},
                                                      {LoadOperation::Type::Block, "Block"},
                                                      {LoadOperation::Type::TLUT, "TLUT"},
                                                  })

NLOHMANN_JSON_SERIALIZE_ENUM(LoadTLUT, {
                                           {LoadTLUT::None, "None"},
                                           {LoadTLUT::RGBA16, "RGBA16"},
                                           {LoadTLUT::IA16, "IA16"},
                                       })

void to_json(nlohmann::json& j, const LoadTile& tile);
void from_json(const nlohmann::json& j, LoadTile& tile);
void to_json(nlohmann::json& j, const LoadTexture& texture);
void from_json(const nlohmann::json& j, LoadTexture& texture);
void to_json(nlohmann::json& j, const LoadOperation& operation);
void from_json(const nlohmann::json& j, LoadOperation& operation);

} // namespace Vesk
