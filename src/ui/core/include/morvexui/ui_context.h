#pragma once
// UI contexts: one document plus every style and element built in it. A thread
// opens a context before it creates, changes or destroys anything in it; the
// context's own lock is held from open to close, so menu code, mod code on game
// threads and the frame loop never touch one context at the same time.
//
// Lock order: the UI-state lock, then a context's lock, then the table lock.
// Code that may run while another context is open on its thread closes that
// context first (try_close_current_context) and reopens it afterwards; the mod
// exports reopen it under the UI-state lock (with_ui_state_open_context).
#include "morvexui/ui_handles.h"

#include <filesystem>
#include <string>

namespace uikit {
class Document;
}

namespace morvexui {

// Who made a context: the program, or the mod of a given index (the index the
// mod loader hands the exports). A mod's exports reach only the contexts it made.
inline constexpr uint64_t program_owner = ~0ull;

// A context with an empty document (root tag "body", the shared style sheet),
// hidden until shown.
ContextId create_context();
// The same, made by the mod of this index.
ContextId create_mod_context(uint64_t mod_index);
// A context whose document is loaded from an RML file (the context is open during
// the load, so custom elements can build their widgets in it).
ContextId create_context(const std::filesystem::path& path);
// A context for an existing document (null: the placeholder document).
ContextId create_context(uikit::Document* document);
void destroy_context(ContextId context);
// Hides every shown context, then tears every context down.
void destroy_all_contexts();

ContextId get_current_context();
// Closes the thread's open context, if any, and returns it (no_context when none).
ContextId try_close_current_context();
ContextId get_context_from_document(uikit::Document* document);
Style* get_resource_from_current_context(uint32_t key);

// Builds the style sheet every empty context's document is given.
void init_styling(const std::filesystem::path& path);

// Every misuse of a context or a handle ends the process with one of these.
enum class ContextErrorType : uint32_t {
    OpenWithoutClosingPrevious = 0,
    OpenInvalidContext = 1,
    CloseWithoutOpen = 2,
    CloseWrongContext = 3,
    DestroyInvalidContext = 4,
    GetContextWithoutOpen = 5,
    AddResourceWithoutOpen = 6,
    AddResourceToWrongContext = 7,
    UpdateElementWithoutContext = 8,
    UpdateElementInWrongContext = 9,
    SetTextElementWithoutContext = 10,
    SetTextElementInWrongContext = 11,
    GetResourceWithoutOpen = 12,
    GetResourceFailed = 13,
    DestroyResourceWithoutOpen = 14,
    DestroyResourceInWrongContext = 15,
    DestroyResourceNotFound = 16,
    GetDocumentInvalidContext = 17,
    GetAutofocusInvalidContext = 18,
    SetAutofocusInvalidContext = 19,
    InternalError = 20,
};

// The message of an error code ("Unknown UI context error" past the table).
const char* context_error_message(ContextErrorType type);
// Shows "Fatal error in mod - <message>." and ends the process with status 1.
[[noreturn]] void context_error(ContextId context, ContextErrorType type);
// A context holds at most 2^20 resources at once; one more ends the process the
// same way rather than handing out a handle that could name another resource.
[[noreturn]] void resource_table_full(ContextId context);

} // namespace morvexui
