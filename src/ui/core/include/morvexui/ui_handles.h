#pragma once
// 32-bit handles of UI contexts and of the styles and elements inside them, so
// that menu code and mod code (which keeps only 32-bit values in emulated
// memory) refer to them safely: a stale handle is detected, never followed.
//
// Bits 0-19: slot index; 20-29: generation; 30-31: kind (0 contexts and styles,
// 1 elements). All ones means none; ResourceId 0xFFFFFFFE stands for the root
// element of a context (resolved by the mod interface, not here).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace uikit {
class Document;
}

namespace morvexui {

class Style;
class Element;

inline constexpr uint32_t element_resource_flag = 0x40000000u;
inline constexpr uint32_t resource_kind_mask = 0xC0000000u;

struct ResourceId {
    uint32_t slot_id = 0xFFFFFFFFu;

    bool operator==(const ResourceId&) const = default;
    bool is_element() const { return (slot_id & resource_kind_mask) == element_resource_flag; }
    // Resolved in the context open on the calling thread (fatal 12 or 13). A
    // handle resolves only with the kind bits its resource was made with: an
    // element flag set on a style's handle (or cleared on an element's) is fatal 13.
    Style* operator*() const;
    Element* as_element() const;
};

inline constexpr ResourceId no_resource{0xFFFFFFFFu};
inline constexpr ResourceId root_element_id{0xFFFFFFFEu};

struct ContextId {
    uint32_t slot_id = 0xFFFFFFFFu;

    bool operator==(const ContextId&) const = default;

    void open() const;
    void close() const;
    // Opens unless this context is already the thread's open one; true when it opened it.
    bool open_if_not_already() const;

    Element* get_root_element() const;
    uikit::Document* get_document() const;
    Element* get_autofocus_element() const;
    void set_autofocus_element(Element* element) const;

    // Whether this is a live context that the mod of this index made
    // (create_mod_context); false for the program's own contexts.
    bool made_by_mod(uint64_t mod_index) const;

    // Read and written under the table lock; false / nothing for a stale id.
    bool captures_input() const;
    bool captures_mouse() const;
    void set_captures_input(bool captures) const;
    void set_captures_mouse(bool captures) const;

    // Resources of this context, which must be the one open on the calling thread.
    Style* create_style() const;
    template <typename T, typename... Args>
    T* create_element(Args&&... args) const {
        auto element = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = element.get();
        add_resource_impl(std::move(element));
        return raw;
    }
    Style* add_resource_impl(std::unique_ptr<Style>&& resource) const;
    void destroy_resource(ResourceId resource) const;
    void destroy_resource(Style* resource) const;
    void add_loose_element(Element* element) const;
    void clear_children() const;

    void queue_element_update(ResourceId resource) const;
    void queue_set_text(Element* element, std::string&& text) const;
    // Delivers the queued Update events, then writes the queued text (once per frame).
    void process_updates() const;
};

inline constexpr ContextId no_context{0xFFFFFFFFu};

} // namespace morvexui

template <>
struct std::hash<morvexui::ResourceId> {
    size_t operator()(const morvexui::ResourceId& id) const noexcept { return std::hash<uint32_t>{}(id.slot_id); }
};

template <>
struct std::hash<morvexui::ContextId> {
    size_t operator()(const morvexui::ContextId& id) const noexcept { return std::hash<uint32_t>{}(id.slot_id); }
};
