#pragma once
// A context: a set of documents drawn into one render target of given dimensions.
#include "uikit/data_model.h"
#include "uikit/document.h"
#include "uikit/input.h"
#include "uikit/types.h"

#include <filesystem>
#include <functional>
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
    RenderInterface* render_interface = nullptr; // not owned; may be set later
};

// A context and everything in it (documents, elements, models, input state) belong to
// the one thread that updates and draws it; other threads reach it only through their
// own locking around calls (the toolkit takes none).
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

    // Data models. Creating fails (an empty constructor) when the name is taken.
    DataModelConstructor create_data_model(const std::string& name);
    DataModelConstructor get_data_model(const std::string& name);
    bool remove_data_model(const std::string& name);
    DataModel* find_data_model(const std::string& name) const;

    // Refreshes data bindings, then restyles and lays out every shown document whose state changed.
    bool update();
    // Draws every shown document through the render interface.
    bool render();

    // Input, in window pixels. Each returns true when the toolkit did not consume the
    // event (so the caller may use it for something else).
    bool process_mouse_move(int x, int y, int modifiers);
    bool process_mouse_button_down(int button, int modifiers);
    bool process_mouse_button_up(int button, int modifiers);
    bool process_mouse_wheel(float delta, int modifiers);
    bool process_mouse_leave();
    bool process_key_down(input::KeyIdentifier key, int modifiers);
    bool process_key_up(input::KeyIdentifier key, int modifiers);
    bool process_text_input(const std::string& text);

    Element* get_hover_element() const { return hover_.empty() ? nullptr : hover_.back(); }
    // The focused element of the top shown document (the document itself when none inside).
    Element* get_focus_element() const;
    Vector2i mouse_position() const { return mouse_; }
    // The deepest element under a point, or null.
    Element* element_at_point(Vector2f point) const;
    // The cursor name of the hovered element ("" for the default); the callback hears changes.
    const std::string& cursor() const { return cursor_; }
    void set_cursor_callback(std::function<void(const std::string&)> callback) {
        cursor_callback_ = std::move(callback);
    }
    // Moves focus by keyboard or controller: scrolls the new element into view.
    bool focus_by_navigation(Element* target);

    // The debugging overlay: an outline around every element's box.
    void set_debugger_visible(bool visible) { debugger_visible_ = visible; }
    bool is_debugger_visible() const { return debugger_visible_; }

    // Called when an element leaves the tree or dies, so no input state points at it.
    void forget_element(Element* element);
    // Hears each element forget_element lets go of, so code outside the toolkit
    // that keeps an element pointer drops it before the element can die.
    void set_forget_callback(std::function<void(Element*)> callback) { forget_callback_ = std::move(callback); }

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
    // Models outlive the documents bound to them: documents_ is declared after.
    std::map<std::string, std::unique_ptr<DataModel>> data_models_;
    std::vector<std::unique_ptr<Document>> documents_;
    std::map<std::string, Texture> textures_;
    struct AtlasTexture {
        TextureHandle handle = 0;
        uint32_t version = 0;
        bool valid = false;
    };
    std::vector<AtlasTexture> atlas_textures_;

    // Input state: written and read by the thread that drives the context.
    Dictionary mouse_parameters(int button, int modifiers) const;
    void update_hover(int modifiers);
    void update_cursor();
    Vector2i mouse_{-1, -1};
    bool mouse_inside_ = false;
    std::vector<Element*> hover_;  // root to leaf
    std::vector<Element*> active_; // chain pressed with the primary button
    Element* pressed_ = nullptr;   // target of the last primary press
    Element* drag_ = nullptr;      // element being dragged
    bool drag_started_ = false;
    std::string cursor_;
    bool debugger_visible_ = false;
    std::function<void(const std::string&)> cursor_callback_;
    std::function<void(Element*)> forget_callback_;
};

} // namespace uikit
