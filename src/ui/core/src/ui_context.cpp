/*
 * Keeps a process-wide table of UI contexts, each pairing a toolkit document with a slot map of
 * the styles and elements made in it, plus a reverse map from document to context. A thread works
 * in one context at a time: open locks that context's own mutex and records it in thread-local
 * variables. Resource creation, lookup and destruction all check against that record. The table
 * has its own recursive lock for short lookups. Handles carry kind bits so that a style handle
 * never resolves to an element, and misuse ends in context_error, which does not return.
 */
#include "morvexui/ui_context.h"

#include "morvexui/ui_document_host.h"
#include "morvexui/ui_state.h"
#include "ui_context_record.h"
#include "ui_state_record.h"

#include "uikit/document.h"
#include "uikit/style_sheet.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace morvexui {

Context::Context(uikit::Document* document) : document(document), root_element(document) {}

namespace {

// Built on first use and kept until the process ends, so no thread meets a
// destroyed registry during exit.
struct Registry {
    // The table lock: guards all_contexts, documents_to_contexts and style_sheet.
    std::recursive_mutex contexts_mutex;
    // Contexts by handle; a ContextId's slot_id is the key returned here.
    slot_map::SlotMap<Context> all_contexts;
    // Only documents that were supplied or loaded are entered; the shared placeholder never is. A
    // document given to two contexts keeps its first entry, since emplace does not overwrite.
    std::unordered_map<uikit::Document*, ContextId> documents_to_contexts;
    // Applied only by create_empty_context, at creation time. Contexts made before init_styling,
    // or made from a given or loaded document, do not receive it here.
    std::shared_ptr<const uikit::StyleSheet> style_sheet;
};

Registry& registry() {
    static Registry* instance = new Registry();
    return *instance;
}

// Stands in as the document of a context made for a file while the file loads.
uikit::Document* placeholder_document() {
    // Shared by every context still waiting for its file or whose file failed to load. It is never
    // entered in documents_to_contexts, so a lookup by it finds no context.
    static uikit::Document* document = new uikit::Document(nullptr, "");
    return document;
}

// The calling thread's open context.
thread_local ContextId opened_context_id = no_context;
// Both variables are set and cleared together by open and close; a null opened_context means
// nothing is open on this thread.
thread_local Context* opened_context = nullptr;

Context* find_context(ContextId id) {
    Registry& r = registry();
    std::lock_guard lock(r.contexts_mutex);
    return r.all_contexts.find(id.slot_id);
}

// The slot a handle names: its index and generation must be live and its kind
// bits must be the kind the slot was made for; null otherwise.
ResourceSlot* find_resource(Context& context, ResourceId id) {
    // Strips the kind bits to get the slot key, then compares them with the kind stored at
    // creation. An element handle with its flag cleared, or a style handle with the flag set, both
    // give null.
    ResourceSlot* slot = context.resources.find(id.slot_id & ~resource_kind_mask);
    return slot != nullptr && slot->kind == (id.slot_id & resource_kind_mask) ? slot : nullptr;
}

// The open context when it is this one; the two errors otherwise.
Context* require_open(ContextId id, ContextErrorType none_open, ContextErrorType other_open) {
    // context_error does not return, so reaching the return means this thread has exactly this
    // context open.
    if (opened_context == nullptr) context_error(id, none_open);
    if (opened_context_id != id) context_error(id, other_open);
    return opened_context;
}

// Last first, each taken off the list before it dies (its destructor then
// finds it gone), so n elements cost time linear in n.
void destroy_loose_elements(ContextId id, Context& context) {
    while (!context.loose_elements.empty()) {
        Element* element = context.loose_elements.back();
        context.loose_elements.pop_back();
        // destroy_resource removes the slot first; the element's destructor then searches
        // loose_elements and finds nothing, since the entry was already popped.
        id.destroy_resource(element->get_resource_id());
    }
}

void destroy_everything_in(ContextId id, Context& context) {
    // Root children go first, then loose elements, so each element tree is destroyed through its
    // top element, which takes its descendants down with it.
    context.root_element.clear_children();
    destroy_loose_elements(id, context);
    // Elements made without a parent, and plain styles: destroyed while the
    // context is open, since an element's destructor destroys its children.
    std::vector<slot_map::Key> keys;
    // Keys are collected first because extracting while for_each walks the slot map would change
    // what it walks.
    context.resources.for_each([&](slot_map::Key key, ResourceSlot&) { keys.push_back(key); });
    for (slot_map::Key key : keys) {
        // An earlier extraction can remove later keys (an element takes its descendants with it),
        // hence the contains check. The extracted slot is discarded, so its object dies at the end
        // of the statement.
        if (context.resources.contains(key)) context.resources.extract(key);
    }
}

ContextId create_owned_context(uikit::Document* document, uint64_t owner) {
    // A null document marks a context whose file is still to be loaded.
    const bool placeholder = document == nullptr;
    if (placeholder) document = placeholder_document();
    Registry& r = registry();
    std::lock_guard lock(r.contexts_mutex);
    const slot_map::Key key = r.all_contexts.emplace(document);
    // resource_table_full does not return.
    if (key == slot_map::invalid_key) resource_table_full(no_context);
    // The owner is written under the table lock before the id leaves this function, so
    // made_by_mod, which reads it under the same lock, always sees it.
    r.all_contexts.find(key)->owner = owner;
    const ContextId id{key};
    if (!placeholder) r.documents_to_contexts.emplace(document, id);
    return id;
}

ContextId create_empty_context(uint64_t owner) {
    ContextId id = no_context;
    // The new document is set up under the UI-state lock: a frame's update walks
    // every document of the toolkit, shown or not.
    with_ui_state_closed_context([&] {
        // The document may be null; the context then gets the placeholder, and the null checks
        // below skip styling and hiding.
        uikit::Document* document = create_empty_document();
        {
            Registry& r = registry();
            std::lock_guard lock(r.contexts_mutex);
            // The sheet is read under the table lock, which is the lock init_styling writes it
            // under.
            if (document != nullptr && r.style_sheet) document->set_style_sheet(r.style_sheet);
        }
        id = create_owned_context(document, owner);
        // With shim off, children added to the root are not also put on loose_elements.
        find_context(id)->root_element.set_shim(false);
        // While the context is open, the root is sized to fill the document and laid out as flex;
        // afterwards the document is hidden.
        id.open();
        Element* root = id.get_root_element();
        root->set_width(100, Unit::Percent);
        root->set_height(100, Unit::Percent);
        root->set_display(Display::Flex);
        id.close();
        if (document != nullptr) document->hide();
    });
    return id;
}

} // namespace

Context* current_context_record() { return opened_context; }

ContextId create_context(uikit::Document* document) { return create_owned_context(document, program_owner); }

ContextId create_context() { return create_empty_context(program_owner); }

ContextId create_mod_context(uint64_t mod_index) { return create_empty_context(mod_index); }

ContextId create_context(const std::filesystem::path& path) {
    // The context is made with the placeholder first, so it exists and has an id while the file
    // loads inside it.
    const ContextId id = create_context(static_cast<uikit::Document*>(nullptr));
    // The UI-state lock (which loading takes) comes before any context's lock.
    with_ui_state_closed_context([&] {
        id.open();
        uikit::Document* document = load_document(path);
        Context* context = opened_context;
        id.close();
        // On a failed load the context keeps the placeholder document and stays in the table.
        if (document == nullptr) return;
        // The document is swapped in under the table lock, so get_document and
        // get_context_from_document never see it half set.
        std::lock_guard lock(registry().contexts_mutex);
        context->document = document;
        context->root_element.set_toolkit_element(document);
        registry().documents_to_contexts.emplace(document, id);
    });
    return id;
}

void destroy_context(ContextId id) {
    Context* context = find_context(id);
    // An unknown id is fatal.
    if (context == nullptr) context_error(id, ContextErrorType::DestroyInvalidContext);
    // Teardown runs with the context open, because destroy_resource requires it.
    id.open();
    destroy_everything_in(id, *context);
    id.close();
    Registry& r = registry();
    std::lock_guard lock(r.contexts_mutex);
    auto found = r.documents_to_contexts.find(context->document);
    // The entry is removed only if it points at this context; a document handed to two contexts
    // stays mapped to the first.
    if (found != r.documents_to_contexts.end() && found->second == id) r.documents_to_contexts.erase(found);
    // Erasing the slot ends the Context record itself; its resources are already gone.
    r.all_contexts.erase(id.slot_id);
}

void destroy_all_contexts() {
    hide_all_contexts();
    // Only the calling thread's context can be closed here; a context held open by another thread
    // makes the context lock below wait.
    try_close_current_context();
    Registry& r = registry();
    std::vector<slot_map::Key> keys;
    {
        std::lock_guard lock(r.contexts_mutex);
        r.all_contexts.for_each([&](slot_map::Key key, Context&) { keys.push_back(key); });
    }
    // Each context is cleared holding its own lock but not the table's: a
    // thread with a context open takes the table lock inside it, never the
    // other way round.
    for (slot_map::Key key : keys) {
        Context* context = find_context(ContextId{key});
        if (context == nullptr) continue;
        // The thread-local record is set by hand so that destroy_resource's open check passes
        // during teardown.
        std::lock_guard context_lock(context->mutex);
        opened_context = context;
        opened_context_id = ContextId{key};
        destroy_everything_in(ContextId{key}, *context);
        opened_context = nullptr;
        opened_context_id = no_context;
    }
    std::lock_guard lock(r.contexts_mutex);
    // Clearing destroys every remaining Context record.
    r.all_contexts.clear();
    r.documents_to_contexts.clear();
}

ContextId get_current_context() {
    if (opened_context == nullptr) context_error(no_context, ContextErrorType::GetContextWithoutOpen);
    return opened_context_id;
}

ContextId try_close_current_context() {
    // Returns the id it closed so the caller can reopen it later, as the element event handler
    // does.
    if (opened_context == nullptr) return no_context;
    const ContextId id = opened_context_id;
    id.close();
    return id;
}

ContextId get_context_from_document(uikit::Document* document) {
    Registry& r = registry();
    std::lock_guard lock(r.contexts_mutex);
    auto found = r.documents_to_contexts.find(document);
    // A null or unmapped document, including the placeholder, gives no_context.
    return found != r.documents_to_contexts.end() ? found->second : no_context;
}

// The key is a full handle, kind bits included, resolved in the calling thread's open context.
Style* get_resource_from_current_context(uint32_t key) { return *ResourceId{key}; }

void init_styling(const std::filesystem::path& path) {
    // A missing or unreadable file yields empty text, which is parsed like any other.
    std::ifstream file(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::shared_ptr<const uikit::StyleSheet> sheet = uikit::StyleSheet::parse(text, path.filename().string());
    std::lock_guard lock(registry().contexts_mutex);
    // Swapped under the table lock; create_empty_context reads it under the same lock.
    registry().style_sheet = std::move(sheet);
}

void ContextId::open() const {
    // One open context per thread: opening a second one, even the same context again, is fatal.
    // open_if_not_already tolerates the latter case.
    if (opened_context != nullptr) context_error(*this, ContextErrorType::OpenWithoutClosingPrevious);
    Context* context = find_context(*this);
    if (context == nullptr) context_error(*this, ContextErrorType::OpenInvalidContext);
    // The table lock is released before waiting: no thread waits for a context
    // while holding the table.
    context->mutex.lock();
    opened_context = context;
    opened_context_id = *this;
}

void ContextId::close() const {
    if (opened_context == nullptr) context_error(*this, ContextErrorType::CloseWithoutOpen);
    if (opened_context_id != *this) context_error(*this, ContextErrorType::CloseWrongContext);
    Context* context = opened_context;
    // The thread-local record is cleared before unlocking, so by the time another thread can take
    // the context, this thread no longer treats it as open.
    opened_context = nullptr;
    opened_context_id = no_context;
    context->mutex.unlock();
}

bool ContextId::open_if_not_already() const {
    // Returns true only when it opened the context, telling the caller to close it; a different
    // open context still makes open() fail.
    if (opened_context != nullptr && opened_context_id == *this) return false;
    open();
    return true;
}

Element* ContextId::get_root_element() const {
    std::lock_guard lock(registry().contexts_mutex);
    Context* context = registry().all_contexts.find(slot_id);
    if (context == nullptr) context_error(*this, ContextErrorType::GetDocumentInvalidContext);
    return &context->root_element;
}

uikit::Document* ContextId::get_document() const {
    std::lock_guard lock(registry().contexts_mutex);
    Context* context = registry().all_contexts.find(slot_id);
    if (context == nullptr) context_error(*this, ContextErrorType::GetDocumentInvalidContext);
    return context->document;
}

Element* ContextId::get_autofocus_element() const {
    std::lock_guard lock(registry().contexts_mutex);
    Context* context = registry().all_contexts.find(slot_id);
    if (context == nullptr) context_error(*this, ContextErrorType::GetAutofocusInvalidContext);
    return context->autofocus_element;
}

void ContextId::set_autofocus_element(Element* element) const {
    std::lock_guard lock(registry().contexts_mutex);
    Context* context = registry().all_contexts.find(slot_id);
    if (context == nullptr) context_error(*this, ContextErrorType::SetAutofocusInvalidContext);
    context->autofocus_element = element;
}

bool ContextId::made_by_mod(uint64_t mod_index) const {
    std::lock_guard lock(registry().contexts_mutex);
    Context* context = registry().all_contexts.find(slot_id);
    // program_owner never counts as a mod's index, even for contexts the program made.
    return context != nullptr && mod_index != program_owner && context->owner == mod_index;
}

bool ContextId::captures_input() const {
    std::lock_guard lock(registry().contexts_mutex);
    Context* context = registry().all_contexts.find(slot_id);
    // A missing context reports false for both captures; the setters below ignore a missing
    // context.
    return context != nullptr && context->captures_input;
}

bool ContextId::captures_mouse() const {
    std::lock_guard lock(registry().contexts_mutex);
    Context* context = registry().all_contexts.find(slot_id);
    return context != nullptr && context->captures_mouse;
}

void ContextId::set_captures_input(bool captures) const {
    std::lock_guard lock(registry().contexts_mutex);
    if (Context* context = registry().all_contexts.find(slot_id)) context->captures_input = captures;
}

void ContextId::set_captures_mouse(bool captures) const {
    std::lock_guard lock(registry().contexts_mutex);
    if (Context* context = registry().all_contexts.find(slot_id)) context->captures_mouse = captures;
}

Style* ContextId::create_style() const { return add_resource_impl(std::make_unique<Style>()); }

Style* ContextId::add_resource_impl(std::unique_ptr<Style>&& resource) const {
    Context* context =
        require_open(*this, ContextErrorType::AddResourceWithoutOpen, ContextErrorType::AddResourceToWrongContext);
    const bool is_element = resource->is_element();
    Style* raw = resource.get();
    const uint32_t kind = is_element ? element_resource_flag : 0;
    // The kind is stored in the slot and ORed into the handle, so the handle's top bits name the
    // kind and the rest is the slot key.
    const slot_map::Key key = context->resources.emplace(ResourceSlot{kind, std::move(resource)});
    if (key == slot_map::invalid_key) resource_table_full(*this);
    const ResourceId id{key | kind};
    if (is_element) {
        Element* element = static_cast<Element*>(raw);
        // Each element's toolkit id is its type name, a dash and its slot key: type T in slot 5
        // gets "T-5".
        element->set_id(std::string(element->get_type_name()) + "-" + std::to_string(key));
        // A new element gets one update at the next frame.
        context->to_update.insert(id.slot_id);
        // Text set while the element was being built, before it had a handle, moves into the
        // per-handle map now that it has one.
        std::erase_if(context->unbuilt_text, [&](UnbuiltText& queued) {
            if (queued.element != element) return false;
            context->to_set_text[id.slot_id] = std::move(queued.text);
            return true;
        });
    }
    raw->set_resource_id(id);
    return raw;
}

void ContextId::destroy_resource(ResourceId resource) const {
    Context* context = require_open(*this, ContextErrorType::DestroyResourceWithoutOpen,
                                     ContextErrorType::DestroyResourceInWrongContext);
    // The slot is released before the object dies, so its destructor can
    // destroy its children through here and nothing resolves the dying object.
    if (find_resource(*context, resource) == nullptr) context_error(*this, ContextErrorType::DestroyResourceNotFound);
    std::optional<ResourceSlot> owned = context->resources.extract(resource.slot_id & ~resource_kind_mask);
    // Queued work is dropped by the full handle, so a later resource in the same slot never runs
    // it.
    context->to_update.erase(resource.slot_id);
    context->to_set_text.erase(resource.slot_id);
    owned->object.reset();
}

void ContextId::destroy_resource(Style* resource) const { destroy_resource(resource->get_resource_id()); }

void ContextId::add_loose_element(Element* element) const {
    Context* context =
        require_open(*this, ContextErrorType::AddResourceWithoutOpen, ContextErrorType::AddResourceToWrongContext);
    // Called by add_child of a shim parent; teardown destroys these from the end.
    context->loose_elements.push_back(element);
}

void ContextId::clear_children() const {
    Context* context = require_open(*this, ContextErrorType::DestroyResourceWithoutOpen,
                                    ContextErrorType::DestroyResourceInWrongContext);
    // Unlike full teardown, styles and other parentless resources survive this.
    context->root_element.clear_children();
    destroy_loose_elements(*this, *context);
}

void ContextId::queue_element_update(ResourceId resource) const {
    if (opened_context == nullptr) context_error(*this, ContextErrorType::UpdateElementWithoutContext);
    // The handle must resolve in the open context; a handle from another context is reported as a
    // wrong-context update.
    if (opened_context_id != *this || find_resource(*opened_context, resource) == nullptr) {
        context_error(*this, ContextErrorType::UpdateElementInWrongContext);
    }
    opened_context->to_update.insert(resource.slot_id);
}

void ContextId::queue_set_text(Element* element, std::string&& text) const {
    Context* context = require_open(*this, ContextErrorType::SetTextElementWithoutContext,
                                    ContextErrorType::SetTextElementInWrongContext);
    const ResourceId id = element->get_resource_id();
    // An element still in its constructor has no handle yet, so its text waits in unbuilt_text
    // until add_resource_impl gives it one.
    if (id == no_resource) {
        context->unbuilt_text.push_back({element, std::move(text)});
    } else {
        // A later call for the same element overwrites the text queued earlier.
        context->to_set_text[id.slot_id] = std::move(text);
    }
}

void ContextId::process_updates() const {
    if (opened_context == nullptr || opened_context_id != *this) context_error(*this, ContextErrorType::InternalError);
    Context* context = opened_context;
    // The queues are moved out before any handler runs, so work a handler queues lands in fresh
    // containers for the next frame. clear puts each moved-from container in a known empty state.
    const std::set<uint32_t> updates = std::move(context->to_update);
    context->to_update.clear();
    for (uint32_t id : updates) {
        // Only element handles get updates; a style handle in the set is skipped.
        if ((id & resource_kind_mask) != element_resource_flag) continue;
        // Each handle is resolved again, since an earlier handler may have destroyed the element.
        if (ResourceSlot* found = find_resource(*context, ResourceId{id})) {
            static_cast<Element*>(found->object.get())->handle_event(Event::update_event());
        }
    }
    const std::map<uint32_t, std::string> texts = std::move(context->to_set_text);
    context->to_set_text.clear();
    // Text for elements that never got a handle is dropped here.
    context->unbuilt_text.clear();
    for (const auto& [id, text] : texts) {
        if (ResourceSlot* found = find_resource(*context, ResourceId{id})) {
            // Texts are applied only after every update has run.
            static_cast<Element*>(found->object.get())->get_toolkit_element()->set_inner_rml(text);
        }
    }
}

Style* ResourceId::operator*() const {
    Context* context = opened_context;
    if (context == nullptr) context_error(no_context, ContextErrorType::GetResourceWithoutOpen);
    // Only the calling thread's open context is searched; a handle from another context fails even
    // when that context exists.
    ResourceSlot* found = find_resource(*context, *this);
    if (found == nullptr) context_error(opened_context_id, ContextErrorType::GetResourceFailed);
    return found->object.get();
}

Element* ResourceId::as_element() const {
    if (opened_context == nullptr) context_error(no_context, ContextErrorType::GetResourceWithoutOpen);
    // The kind bits are checked before resolving, so a style handle never reaches the cast.
    if (!is_element()) context_error(opened_context_id, ContextErrorType::GetResourceFailed);
    return static_cast<Element*>(**this);
}

} // namespace morvexui
