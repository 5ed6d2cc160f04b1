#pragma once
// A context: a set of documents drawn into one render target of given dimensions.
#include "uikit/document.h"
#include "uikit/types.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace uikit {

class RenderInterface;

struct ContextDesc {
    std::string name = "main";
    Vector2i dimensions{1920, 1080};
    float dp_ratio = 1.0f;
    RenderInterface* render_interface = nullptr;  // not owned; may be set later
};

class Context {
public:
    explicit Context(const ContextDesc& desc);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    const std::string& name() const { return name_; }
    Vector2i dimensions() const { return dimensions_; }
    void set_dimensions(Vector2i dimensions);
    // Pixels per density-independent pixel ("dp").
    float density_independent_pixel_ratio() const { return dp_ratio_; }
    void set_density_independent_pixel_ratio(float ratio);

    RenderInterface* render_interface() const { return render_; }
    void set_render_interface(RenderInterface* render);

    // Documents, in drawing order (the last is on top).
    Document* create_document(const std::string& tag = "body");
    // Loads an RML file; malformed input is reported as warnings and yields what could be read.
    // Null only when the file cannot be read.
    Document* load_document(const std::filesystem::path& path);
    Document* load_document_from_memory(std::string_view rml, const std::string& source_url = "[memory]");
    void unload_document(Document* document);
    void unload_all_documents();
    int document_count() const { return int(documents_.size()); }
    Document* get_document(int index) const;
    Document* get_document(const std::string& id) const;
    void pull_to_front(Document* document);
    void push_to_back(Document* document);

    // Restyles and lays out every shown document whose state changed.
    bool update();
    // Draws every shown document through the render interface.
    bool render();

    // Textures by source name, shared by every element that names the same source.
    struct Texture {
        TextureHandle handle = 0;
        Vector2i dimensions;
        bool loaded = false;
    };
    const Texture& get_texture(const std::string& source);
    // Releases every texture loaded from that source; a later use loads it again.
    void release_texture(const std::string& source);
    void release_all_textures();
    // Glyph atlas page textures, made from the font engine's pages on demand.
    TextureHandle atlas_texture(int page);

private:
    std::string name_;
    Vector2i dimensions_;
    float dp_ratio_;
    RenderInterface* render_;
    std::vector<std::unique_ptr<Document>> documents_;
    std::map<std::string, Texture> textures_;
    struct AtlasTexture {
        TextureHandle handle = 0;
        uint32_t version = 0;
        bool valid = false;
    };
    std::vector<AtlasTexture> atlas_textures_;
};

} // namespace uikit
