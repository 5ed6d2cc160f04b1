#pragma once
// The record behind a ContextId, shared by the context, element and frame code.
#include "morvexui/ui_context.h"
#include "morvexui/ui_element.h"
#include "morvexui/ui_handles.h"

#include "slot_map/slot_map.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace uikit {
class Document;
}

namespace morvexui {

// Text set on an element while it is being built, before it has a handle.
struct UnbuiltText {
    Element* element;
    std::string text; // RML
};

// A resource's slot: the object and the kind its handles carry (bits 30-31:
// 0 for a style, element_resource_flag for an element), so a handle whose kind
// bits were changed never reaches an object of the other kind.
struct ResourceSlot {
    uint32_t kind;
    std::unique_ptr<Style> object;
};

struct Context {
    explicit Context(uikit::Document* document);

    // Held by the thread that has the context open.
    std::mutex mutex;
    // The fields below belong to the thread holding mutex, except where noted.
    slot_map::SlotMap<ResourceSlot> resources;
    // document, autofocus_element, captures_input and captures_mouse: under the table lock.
    uikit::Document* document;
    // Set when the context is made, before its id is handed out; read under the table lock.
    uint64_t owner = program_owner;
    Element root_element;
    Element* autofocus_element = nullptr;
    // Children of shim parents, destroyed at teardown; an element leaves the
    // list when it is destroyed, so teardown never reaches a dead one.
    std::vector<Element*> loose_elements;
    // Work for the next frame, by element handle: a destroyed element's work
    // goes with it, so none reaches an element that later takes its address or
    // its slot. The last text set on an element wins.
    std::set<uint32_t> to_update;
    std::map<uint32_t, std::string> to_set_text; // RML
    // Moved to to_set_text when the element gets its handle; dropped when it
    // dies first, or at the frame if it never gets one.
    std::vector<UnbuiltText> unbuilt_text;
    bool captures_input = true;
    bool captures_mouse = true;
};

// The thread's open context, or null.
Context* current_context_record();

} // namespace morvexui
