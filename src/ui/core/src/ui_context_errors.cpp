/*
 * Turns context error codes into messages and ends the process on them. Each code indexes a fixed
 * table of messages. The fatal path shows the message in a box, then exits with status 1 through
 * tessavarine's quick_exit, naming a fixed source and the calling line.
 */
#include "morvexui/ui_context.h"

#include "morvexui/ui_state.h"

#include "tessavarine/error_handling.h"

#include <array>
#include <string>

namespace morvexui {

namespace {

// Indexed by the ContextErrorType value, so the order must follow the enum's; the 21 entries cover
// codes 0 to 20.
constexpr std::array<const char*, 21> messages{
    "Attempted to open a UI context without closing another UI context",
    "Attempted to open an invalid UI context",
    "Attempted to close a UI context without one being open",
    "Attempted to close a different UI context than the one that's open",
    "Attempted to destroy an invalid UI element",
    "Attempted to get the current UI context with no UI context open",
    "Attempted to create a UI resource with no open UI context",
    "Attempted to create a UI resource in a different UI context than the one that's open",
    "Attempted to update a UI element with no open UI context",
    "Attempted to update a UI element in a different UI context than the one that's open",
    "Attempted to set the text of a UI element with no open UI context",
    "Attempted to set the text of a UI element in a different UI context than the one that's open",
    "Attempted to get a UI resource with no open UI context",
    "Failed to get a UI resource from the current open UI context",
    "Attempted to destroy a UI resource with no open UI context",
    "Attempted to destroy a UI resource in a different UI context than the one that's open",
    "Attempted to destroy a UI resource that doesn't exist in the current context",
    "Attempted to get the document of an invalid UI context",
    "Attempted to get the autofocus element of an invalid UI context",
    "Attempted to set the autofocus element of an invalid UI context",
    "Internal error in UI context",
};

// The source named in the exit line: where context errors are decided.
constexpr const char* context_source = "src/ui/core/ui_context";

// Wraps the message with a fixed prefix and a trailing period, shows it, then exits; it never
// returns.
[[noreturn]] void fatal(const std::string& message, int line) {
    fatal_message_box(("Fatal error in mod - " + message + ".").c_str());
    tessavarine::error_handling::quick_exit(context_source, line, "context_error", 1);
}

} // namespace

const char* context_error_message(ContextErrorType type) {
    const uint32_t index = uint32_t(type);
    // A code past the table gives a generic message rather than reading out of bounds.
    return index < messages.size() ? messages[index] : "Unknown UI context error";
}

// The context id is ignored. __LINE__ here is this line, so every context error reports the same
// place.
void context_error(ContextId, ContextErrorType type) { fatal(context_error_message(type), __LINE__); }

void resource_table_full(ContextId) {
    // Its own line number separates a full resource table from other context errors in the exit
    // report.
    fatal("Attempted to create more UI resources than one UI context can hold", __LINE__);
}

} // namespace morvexui
