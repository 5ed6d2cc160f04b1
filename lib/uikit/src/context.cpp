/*
 * Holds a context's documents, named data models and texture cache, and ties them to one render
 * interface. Documents sit in a vector whose order is their stacking order: later entries are
 * drawn later, and pull_to_front and push_to_back reorder them by rotation. update rescans data
 * views in documents flagged as structurally changed, then lets every model refresh its views,
 * then updates shown documents; render draws shown documents in vector order. Textures load lazily
 * per source, and font atlas pages are uploaded per page and regenerated when the font engine
 * reports a new page version.
 */
#include "uikit/context.h"

#include "data_model_internal.h"
#include "draw.h"
#include "rml_parser.h"
#include "uikit/font_engine.h"
#include "uikit/log.h"
#include "uikit/render_interface.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace uikit {

Context::Context(const ContextDesc& desc)
    : name_(desc.name), dimensions_(desc.dimensions), dp_ratio_(desc.dp_ratio), render_(desc.render_interface) {}

Context::~Context() {
    // Documents and models go first; cached textures are released last, through whatever render
    // interface is still set.
    documents_.clear();
    data_models_.clear();
    release_all_textures();
}

void Context::set_dimensions(Vector2i dimensions) {
    // An unchanged size returns early, so documents are not re-laid out needlessly.
    if (dimensions.x == dimensions_.x && dimensions.y == dimensions_.y) return;
    dimensions_ = dimensions;
    for (auto& d : documents_) d->dirty_document_layout();
}

void Context::set_density_independent_pixel_ratio(float ratio) {
    // Exact float comparison. Unlike set_dimensions, a change dirties style as well as layout in
    // every document.
    if (ratio == dp_ratio_) return;
    dp_ratio_ = ratio;
    for (auto& d : documents_) {
        d->dirty_style();
        d->dirty_document_layout();
    }
}

void Context::set_render_interface(RenderInterface* render) {
    if (render == render_) return;
    // Cached handles belong to the old interface, so they are all released through it before the
    // switch; get_texture and atlas_texture reload them lazily through the new one.
    release_all_textures();
    render_ = render;
}

Document* Context::create_document(const std::string& tag) {
    // New documents are appended and so start on top of the stacking order; the context keeps
    // ownership and the pointer lasts until the document is unloaded.
    documents_.push_back(std::make_unique<Document>(this, tag));
    return documents_.back().get();
}

Document* Context::load_document(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        log_warning("cannot read document '" + path.string() + "'");
        return nullptr;
    }
    std::stringstream buffer;
    // The whole file is read into memory, and its directory is passed to the parser, where
    // load_document_from_memory passes an empty one.
    buffer << file.rdbuf();
    Document* document = create_document();
    document->set_source_url(path.string());
    // The parse result is not consulted: the returned document stays in the context whatever the
    // text held.
    parse_rml_document(*document, buffer.str(), path.parent_path().string());
    return document;
}

Document* Context::load_document_from_memory(std::string_view rml, const std::string& source_url) {
    Document* document = create_document();
    document->set_source_url(source_url);
    parse_rml_document(*document, rml, "");
    return document;
}

void Context::unload_document(Document* document) {
    auto it = std::find_if(documents_.begin(), documents_.end(), [&](const auto& d) { return d.get() == document; });
    // Unknown or null pointers are ignored; erasing destroys the document.
    if (it != documents_.end()) documents_.erase(it);
}

void Context::unload_all_documents() { documents_.clear(); }

Document* Context::get_document(int index) const {
    // Index 0 is the bottom of the stacking order; out-of-range indices give null.
    if (index < 0 || index >= int(documents_.size())) return nullptr;
    return documents_[size_t(index)].get();
}

Document* Context::get_document(const std::string& id) const {
    for (const auto& d : documents_) {
        // The first match in stacking order wins when ids repeat.
        if (d->id() == id) return d.get();
    }
    return nullptr;
}

void Context::pull_to_front(Document* document) {
    auto it = std::find_if(documents_.begin(), documents_.end(), [&](const auto& d) { return d.get() == document; });
    if (it == documents_.end()) return;
    // Moves the document to the end and keeps the others in order, e.g. [A,B,C,D] with B becomes
    // [A,C,D,B].
    std::rotate(it, it + 1, documents_.end());
}

void Context::push_to_back(Document* document) {
    auto it = std::find_if(documents_.begin(), documents_.end(), [&](const auto& d) { return d.get() == document; });
    if (it == documents_.end()) return;
    // Moves the document to the front, e.g. [A,B,C,D] with C becomes [C,A,B,D].
    std::rotate(documents_.begin(), it, it + 1);
}

DataModelConstructor Context::create_data_model(const std::string& name) {
    // Empty or taken names give an empty constructor and leave any existing model untouched.
    if (name.empty() || data_models_.count(name)) {
        log_warning("data model '" + name + "' already exists");
        return DataModelConstructor();
    }
    auto& slot = data_models_[name];
    slot = std::make_unique<DataModel>(name, this);
    // Documents loaded earlier may name this model.
    for (auto& d : documents_) d->note_structure_changed();
    return DataModelConstructor(slot.get());
}

DataModelConstructor Context::get_data_model(const std::string& name) {
    // An unknown name gives a constructor over null, as a failed create does.
    return DataModelConstructor(find_data_model(name));
}

DataModel* Context::find_data_model(const std::string& name) const {
    auto it = data_models_.find(name);
    return it == data_models_.end() ? nullptr : it->second.get();
}

bool Context::remove_data_model(const std::string& name) {
    auto it = data_models_.find(name);
    if (it == data_models_.end()) return false;
    // Bound documents keep their elements but lose the views.
    for (auto& d : documents_) d->note_structure_changed();
    data_models_.erase(it);
    return true;
}

bool Context::update() {
    bool changed = false;
    for (auto& d : documents_) {
        // take_structure_changed runs for every document before the emptiness test, even when no
        // models exist to scan against.
        if (d->take_structure_changed() && !data_models_.empty()) scan_data_views(*this, *d);
    }
    // Any model or shown document reporting a change makes update return true; hidden documents
    // are not updated.
    for (auto& [name, model] : data_models_) changed |= model->update_views();
    for (auto& d : documents_) {
        if (d->is_shown()) changed |= d->update();
    }
    return changed;
}

bool Context::render() {
    // Without a render interface nothing is drawn and false is returned; otherwise the result is
    // true.
    if (!render_) return false;
    for (auto& d : documents_) {
        if (d->is_shown()) draw_document(*this, *render_, *d);
    }
    return true;
}

const Context::Texture& Context::get_texture(const std::string& source) {
    Texture& texture = textures_[source];
    // operator[] inserts an empty entry for a new source. loaded is set before the attempt, so a
    // failed source keeps handle 0 and zero dimensions and is not retried; without a render
    // interface the entry stays unloaded and is tried again next call.
    if (!texture.loaded && render_) {
        texture.loaded = true;
        if (!render_->load_texture(texture.handle, texture.dimensions, source)) {
            log_warning("cannot load texture '" + source + "'");
            texture.handle = 0;
            texture.dimensions = {};
        }
    }
    return texture;
}

void Context::release_texture(const std::string& source) {
    auto it = textures_.find(source);
    if (it == textures_.end()) return;
    if (render_ && it->second.handle) render_->release_texture(it->second.handle);
    textures_.erase(it);
    // Every document's layout is dirtied once the entry and its dimensions are gone.
    for (auto& d : documents_) d->dirty_document_layout();
}

void Context::release_all_textures() {
    // With no render interface the entries are dropped without release calls.
    if (render_) {
        for (auto& [source, texture] : textures_) {
            if (texture.handle) render_->release_texture(texture.handle);
        }
        for (AtlasTexture& a : atlas_textures_) {
            if (a.valid && a.handle) render_->release_texture(a.handle);
        }
    }
    textures_.clear();
    atlas_textures_.clear();
}

TextureHandle Context::atlas_texture(int page) {
    // Returns 0 without a render interface or for a page outside the font engine's range.
    if (!render_ || page < 0) return 0;
    FontEngine& fonts = font_engine();
    if (page >= fonts.atlas_page_count()) return 0;
    if (size_t(page) >= atlas_textures_.size()) atlas_textures_.resize(size_t(page) + 1);
    AtlasTexture& a = atlas_textures_[size_t(page)];
    const uint32_t version = fonts.atlas_page_version(page);
    // A cached page is reused while its version matches; any other version releases the old handle
    // and uploads the pixels again.
    if (a.valid && a.version == version) return a.handle;
    if (a.valid && a.handle) render_->release_texture(a.handle);
    // The slot is marked current before generating, so a failed upload is kept as handle 0 until
    // the page version changes. Pages are square, atlas_page_size on each side.
    a.valid = true;
    a.version = version;
    a.handle = 0;
    const int size = fonts.atlas_page_size();
    if (!render_->generate_texture(a.handle, fonts.atlas_page_pixels(page), {size, size})) a.handle = 0;
    return a.handle;
}

} // namespace uikit
