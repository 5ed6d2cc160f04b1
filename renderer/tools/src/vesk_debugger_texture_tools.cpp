// The debugger's texture controls: a texture's hash with its replacement from
// the loaded single-folder pack (chosen image, shift and operation), the PNG
// and TMEM dumps of a tile, and the shader dumps of a call. Dialog answers come
// back on the main thread into the results record; the debugger acts on them
// on a later frame, while it holds the record's mutex.

#include <imgui.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>

#include "vesk_app/vesk_workload.h"
#include "vesk_debugger_tree.h"
#include "vesk_programs/vesk_raster_shader.h"
#include "vesk_textures/vesk_rdp_tmem.h"
#include "vesk_textures/vesk_texture_cache.h"
#include "vesk_textures/vesk_tmem_layout.h"
#include "vesk_tools/vesk_file_dialog.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace Vesk {

namespace {

namespace fs = std::filesystem;

// These names are both the IDs that requestReplacement returns for OpenPopup and the titles of the
// modals drawn below, so each pair must stay the same string.
constexpr const char* ReplaceErrorPopup = "Replace error";
constexpr const char* ReplaceOutdatedPopup = "Replace outdated";
constexpr const char* ReplaceDirectoryOnlyPopup = "Replace directory only";
constexpr const char* SingleDirectoryOnlyText =
    "Properties can only be edited when loading a texture pack as a single directory.";
// Packs whose database hashes with an older version cannot take manual entries.
constexpr uint32_t OldestEditableHashVersion = 5;

// What the controls read of the loaded packs, copied under the cache's lock.
struct PackView {
    // Whether the replacement map was loaded as a single directory. Editing is allowed only then.
    bool singleDirectory = false;
    uint32_t hashVersion = 0;
    // Path of the first loaded directory, or empty if none is loaded. Chosen images must lie
    // inside it.
    fs::path directory;
    std::optional<ReplacementResolvedPath> replacement;
};

// Takes a copy so the cache mutex is released before any ImGui drawing or file dialog.
PackView viewPacks(TextureCache& cache, uint64_t hash) {
    PackView view;
    std::lock_guard lock(cache.cacheMutex);
    const ReplacementMap& map = cache.textureMap.replacementMap;
    view.singleDirectory = map.singleDirectoryLoaded;
    view.hashVersion = map.database.configuration.hashVersion;
    if (!map.directories.empty()) {
        view.directory = map.directories.front().dirOrZipPath;
    }
    // The last pack that holds the hash wins.
    for (size_t i = map.resolvedPathMaps.size(); i > 0; i--) {
        const auto found = map.resolvedPathMaps[i - 1].find(hash);
        if (found != map.resolvedPathMaps[i - 1].end()) {
            view.replacement = found->second;
            break;
        }
    }
    return view;
}

void drawClosingPopup(const char* name, const char* text, const char* button) {
    if (ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::TextUnformatted(text);
        if (ImGui::Button(button)) {
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
}

// Passed to stb as the write callback, with the open ofstream as its context.
void stbiWriteToStream(void* context, void* data, int size) {
    static_cast<std::ofstream*>(context)->write(static_cast<const char*>(data), size);
}

// The texture the cache holds for the hash this frame, if any.
Texture* cachedTexture(TextureCache& cache, uint64_t hash, uint64_t frame) {
    uint32_t index = 0;
    // If the cache cannot supply the hash for this frame, the dump is dropped.
    if (!cache.useTexture(hash, frame, index)) {
        return nullptr;
    }
    return cache.getTexture(index);
}

void writePNG(const fs::path& path, const Texture& texture, const LoadTile& tile, uint32_t tlut) {
    // Dumps need the full TMEM contents and a non-zero size. Every failure returns without writing
    // anything.
    if (texture.bytesTMEM.size() < TMEMBytes || texture.width == 0 || texture.height == 0) {
        return;
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file.is_open()) {
        return;
    }
    std::vector<uint32_t> pixels;
    TMEMDecoder::decodeToRGBA32(texture.bytesTMEM.data(), tile, texture.width, texture.height, tlut, pixels);
    // The stride is width times 4 bytes because the decoder gives one RGBA32 word per pixel.
    stbi_write_png_to_func(stbiWriteToStream, &file, int(texture.width), int(texture.height), 4, pixels.data(),
                           int(texture.width * 4));
}

void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file.is_open()) {
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
}

} // namespace

fs::path replacementPathInPack(const fs::path& image, const fs::path& packDirectory) {
    std::error_code error;
    // weakly_canonical resolves links and dot components, so both paths are compared in the same
    // form.
    const fs::path canonicalImage = fs::weakly_canonical(image, error);
    if (error) {
        return {};
    }
    const fs::path canonicalPack = fs::weakly_canonical(packDirectory, error);
    if (error) {
        return {};
    }
    const fs::path relative = canonicalImage.lexically_relative(canonicalPack);
    // A path that leaves the pack folder would name a file the pack does not hold.
    if (relative.empty() || *relative.begin() == ".." || relative == ".") {
        return {};
    }
    return relative;
}

ReplacementShift DebuggerInspector::tileReplacementShift(const DrawCall& call) {
    // Bits 12 and 13 of the high other-mode word hold the filter. A filter of 0 or cycle type 2
    // gets no shift, and every other case gets Auto.
    const uint32_t textureFilter = (call.otherMode.H >> 12) & 3;
    const bool copyCycle = call.otherMode.cycleType() == 2;
    return textureFilter == 0 || copyCycle ? ReplacementShift::None : ReplacementShift::Auto;
}

void DebuggerInspector::drawReplacementControls(TextureCache* cache, uint64_t hash, ReplacementShift shift) {
    // 16 hex digits plus the terminating NUL.
    char hex[17];
    snprintf(hex, sizeof(hex), "%016" PRIx64, hash);
    ImGui::Text("Hash: 0x%s", hex);
    if (cache == nullptr) {
        return;
    }
    const PackView packs = viewPacks(*cache, hash);
    ImGui::SameLine();
    if (ImGui::Button("Replace")) {
        if (const char* refusal = requestReplacement(*cache, hash)) {
            ImGui::OpenPopup(refusal);
        }
    }
    FileDialogResults& results = *fileDialogResults;
    // A dialog answer is used only by controls drawn for the same hash. It is then cleared whether
    // or not the path was accepted. inspect holds the results mutex throughout.
    if (!results.replacePath.empty() && results.replaceHash == hash) {
        const fs::path relative = replacementPathInPack(results.replacePath, packs.directory);
        if (relative.empty()) {
            ImGui::OpenPopup(ReplaceErrorPopup);
        } else {
            // Stored with forward slashes on every platform.
            cache->addReplacement(hash, relative.generic_string(), shift);
        }
        results.replacePath.clear();
    }
    ImGui::SameLine();
    if (ImGui::Button("Copy hash")) {
        ImGui::SetClipboardText(hex);
    }
    drawClosingPopup(ReplaceErrorPopup, "The texture must be relative to the current texture pack's directory.",
                     "Close##replaceError");
    drawClosingPopup(ReplaceOutdatedPopup,
                     "The texture database must be upgraded before being able to do manual replacements (use the "
                     "texture hasher tool).",
                     "Close##replaceOutdated");
    drawClosingPopup(ReplaceDirectoryOnlyPopup,
                     "Textures can only be replaced when loading a texture pack as a single directory.",
                     "Close##replaceDirectoryOnly");
    if (!packs.replacement) {
        return;
    }
    // A replacement found in a multi-folder or zip load is shown but cannot be edited.
    ImGui::BeginDisabled(!packs.singleDirectory);
    ImGui::Text("Replacement: %s", packs.replacement->relativePath.c_str());
    static const char* const shiftNames[] = {"None", "Half", "Auto"};
    // The shown name is the array entry at the enum's integer value, and a selection is cast back
    // to the enum in the same way.
    int shiftValue = int(packs.replacement->databaseShift);
    if (ImGui::Combo("Shift", &shiftValue, shiftNames, 3)) {
        cache->setReplacementShift(hash, ReplacementShift(shiftValue));
    }
    static const char* const operationNames[] = {"Preload", "Stream", "Stall", "Auto"};
    int operationValue = int(packs.replacement->databaseOperation);
    if (ImGui::Combo("Operation", &operationValue, operationNames, 4)) {
        cache->setReplacementOperation(hash, ReplacementOperation(operationValue));
    }
    ImGui::EndDisabled();
    if (!packs.singleDirectory) {
        ImGui::TextUnformatted(SingleDirectoryOnlyText);
    }
}

void DebuggerInspector::drawDumpControls(TreeContext& context, const DrawCall& call, const DrawCallTile& tile) {
    // PNG and TMEM requests share dumpHash. Each is acted on only by controls for the tile with
    // the matching hash.
    const uint64_t hash = tile.tmemHashOrTileCopyId;
    if (ImGui::Button("Dump PNG")) {
        requestPngDump(call, tile);
    }
    FileDialogResults& results = *fileDialogResults;
    TextureCache* cache = context.textureCache;
    // The submission id serves as the frame for the cache lookup.
    const uint64_t frame = context.workload.submissionId();
    if (!results.pngDumpPath.empty() && results.dumpHash == hash) {
        if (Texture* texture = cache != nullptr ? cachedTexture(*cache, hash, frame) : nullptr) {
            writePNG(results.pngDumpPath, *texture, results.dumpTile, results.dumpTlut);
        }
        results.pngDumpPath.clear();
    }
    ImGui::SameLine();
    if (ImGui::Button("Dump TMEM")) {
        requestTmemDump(tile);
    }
    if (!results.tmemDumpPath.empty() && results.dumpHash == hash) {
        if (Texture* texture = cache != nullptr ? cachedTexture(*cache, hash, frame) : nullptr) {
            writeBytes(results.tmemDumpPath, texture->bytesTMEM);
        }
        results.tmemDumpPath.clear();
    }
    if (tile.valid == 0) {
        ImGui::TextUnformatted(
            "Tile parameters are misconfigured. A replacement texture can't be dumped accurately to PNG.");
    }
}

void DebuggerInspector::drawShaderDumpControls(const GameCall& call) {
    const bool pixel = ImGui::Button("Dump Pixel Shader");
    ImGui::SameLine();
    const bool vertex = ImGui::Button("Dump Vertex Shader");
    if (pixel || vertex) {
        // If both buttons are pressed in the same frame, the pixel shader is dumped.
        requestShaderDump(call, pixel);
    }
}

const char* DebuggerInspector::requestReplacement(TextureCache& cache, uint64_t hash) {
    // Refuses before opening any dialog and returns the popup to show. A null return means the
    // dialog was opened.
    const PackView packs = viewPacks(cache, hash);
    if (!packs.singleDirectory) {
        return ReplaceDirectoryOnlyPopup;
    }
    if (packs.hashVersion < OldestEditableHashVersion) {
        return ReplaceOutdatedPopup;
    }
    // The callback holds its own shared_ptr, so the record stays alive until the dialog answers.
    // Its lock waits while inspect is drawing.
    std::shared_ptr<FileDialogResults> results = fileDialogResults;
    FileDialog::getOpenFilename({{"Image Files", "dds,png"}}, [results, hash](const fs::path& path) {
        std::lock_guard lock(results->mutex);
        results->replacePath = path;
        results->replaceHash = hash;
    });
    return nullptr;
}

void DebuggerInspector::requestPngDump(const DrawCall& call, const DrawCallTile& tile) {
    std::shared_ptr<FileDialogResults> results = fileDialogResults;
    const LoadTile loadTile = tile.loadTile;
    // The TLUT bits stay in place, unshifted, as the decoder receives them later.
    const uint32_t tlut = call.otherMode.H & 0xC000;
    const uint64_t hash = tile.tmemHashOrTileCopyId;
    FileDialog::getSaveFilename({{"PNG Files", "png"}}, [results, loadTile, tlut, hash](const fs::path& path) {
        std::lock_guard lock(results->mutex);
        results->pngDumpPath = path;
        results->dumpTile = loadTile;
        results->dumpTlut = tlut;
        results->dumpHash = hash;
    });
}

void DebuggerInspector::requestTmemDump(const DrawCallTile& tile) {
    std::shared_ptr<FileDialogResults> results = fileDialogResults;
    const uint64_t hash = tile.tmemHashOrTileCopyId;
    FileDialog::getSaveFilename({{"BIN Files", "bin"}}, [results, hash](const fs::path& path) {
        std::lock_guard lock(results->mutex);
        results->tmemDumpPath = path;
        results->dumpHash = hash;
    });
}

void DebuggerInspector::requestShaderDump(const GameCall& call, bool pixelShader) {
    // The text is generated when the button is pressed, from the call's shader description at that
    // moment.
    const RasterShaderText text = RasterShader::generateShaderText(call.shaderDesc);
    // The text travels with the callback, which writes the file itself.
    std::string chosen = pixelShader ? text.pixelShader : text.vertexShader;
    FileDialog::getSaveFilename({{"HLSL", "hlsl"}}, [chosen = std::move(chosen)](const fs::path& path) {
        // An empty path means no file was chosen, so nothing is written. This callback touches no
        // shared state and takes no lock.
        if (path.empty()) {
            return;
        }
        std::ofstream file(path, std::ios::trunc);
        if (file.is_open()) {
            file << chosen;
        }
    });
}

} // namespace Vesk
