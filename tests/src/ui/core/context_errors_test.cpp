// Every context error ends the process with its own text.
#include "ui_fixture.h"

#include <unistd.h>

#include <functional>
#include <string>

namespace morvexui::test {
namespace {

// Puts a backslash before each regex metacharacter in the set below, so that messages containing
// "." or "(" match literally in the death-test pattern. Characters outside that set, such as
// quotes, pass through unchanged.
std::string escape_regex(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

// Pairs one error code with the exact text it must print and a call that makes a fresh process hit
// that error.
struct ErrorCase {
    ContextErrorType type;
    const char* message;
    std::function<void()> trigger;
};

// A fixed id used wherever a case needs a context that the tests expect to be invalid; no context
// in this file is created for it.
const ContextId stale{0x00312345u};

// The order here must follow the enum values from 0 upward, because the test checks each case's
// code against its index.
std::vector<ErrorCase> error_cases() {
    using T = ContextErrorType;
    return {
        {T::OpenWithoutClosingPrevious, "Attempted to open a UI context without closing another UI context",
         [] {
             const ContextId c = create_context();
             c.open();
             // The second open comes while the first is still open.
             c.open();
         }},
        {T::OpenInvalidContext, "Attempted to open an invalid UI context", [] { stale.open(); }},
        {T::CloseWithoutOpen, "Attempted to close a UI context without one being open",
         [] { create_context().close(); }},
        {T::CloseWrongContext, "Attempted to close a different UI context than the one that's open",
         [] {
             const ContextId a = create_context();
             const ContextId b = create_context();
             a.open();
             // b is closed while a is the one open, which is the mismatch being tested.
             b.close();
         }},
        {T::DestroyInvalidContext, "Attempted to destroy an invalid UI element", [] { destroy_context(no_context); }},
        {T::GetContextWithoutOpen, "Attempted to get the current UI context with no UI context open",
         [] { Element element(nullptr, 0u, "div", false); }},
        {T::AddResourceWithoutOpen, "Attempted to create a UI resource with no open UI context",
         [] { create_context().create_style(); }},
        {T::AddResourceToWrongContext,
         "Attempted to create a UI resource in a different UI context than the one that's open",
         [] {
             const ContextId a = create_context();
             const ContextId b = create_context();
             a.open();
             b.create_style();
         }},
        {T::UpdateElementWithoutContext, "Attempted to update a UI element with no open UI context",
         [] { create_context().queue_element_update(ResourceId{0x40100000u}); }},
        {T::UpdateElementInWrongContext,
         "Attempted to update a UI element in a different UI context than the one that's open",
         [] {
             const ContextId a = create_context();
             a.open();
             // Here a itself is open and queues an id it never made; the expected text is still
             // the one for a different context.
             a.queue_element_update(ResourceId{0x40100000u});
         }},
        {T::SetTextElementWithoutContext, "Attempted to set the text of a UI element with no open UI context",
         [] { create_context().queue_set_text(nullptr, "x"); }},
        {T::SetTextElementInWrongContext,
         "Attempted to set the text of a UI element in a different UI context than the one that's open",
         [] {
             const ContextId a = create_context();
             const ContextId b = create_context();
             a.open();
             b.queue_set_text(nullptr, "x");
         }},
        {T::GetResourceWithoutOpen, "Attempted to get a UI resource with no open UI context",
         [] { (void)*ResourceId{0x100000u}; }},
        {T::GetResourceFailed, "Failed to get a UI resource from the current open UI context",
         [] {
             const ContextId a = create_context();
             a.open();
             Style* style = a.create_style();
             // The style is destroyed first, and then a fixed id is resolved in the same open
             // context, so the lookup fails rather than finding no open context.
             a.destroy_resource(style);
             (void)*ResourceId{0x100000u};
         }},
        {T::DestroyResourceWithoutOpen, "Attempted to destroy a UI resource with no open UI context",
         [] { create_context().destroy_resource(ResourceId{0x100000u}); }},
        {T::DestroyResourceInWrongContext,
         "Attempted to destroy a UI resource in a different UI context than the one that's open",
         [] {
             const ContextId a = create_context();
             const ContextId b = create_context();
             a.open();
             b.destroy_resource(ResourceId{0x100000u});
         }},
        {T::DestroyResourceNotFound, "Attempted to destroy a UI resource that doesn't exist in the current context",
         [] {
             const ContextId a = create_context();
             a.open();
             Style* style = a.create_style();
             const ResourceId id = style->get_resource_id();
             a.destroy_resource(id);
             // The same id is destroyed a second time, after the first call has removed it.
             a.destroy_resource(id);
         }},
        {T::GetDocumentInvalidContext, "Attempted to get the document of an invalid UI context",
         [] { stale.get_document(); }},
        {T::GetAutofocusInvalidContext, "Attempted to get the autofocus element of an invalid UI context",
         [] { stale.get_autofocus_element(); }},
        {T::SetAutofocusInvalidContext, "Attempted to set the autofocus element of an invalid UI context",
         [] { stale.set_autofocus_element(nullptr); }},
        {T::InternalError, "Internal error in UI context", [] { create_context().process_updates(); }},
    };
}

using ContextErrors = UiTest;

TEST_F(ContextErrors, EveryCodeEndsTheProcessWithItsMessage) {
    // With the threadsafe style, each death test re-runs the test binary in a child process, so
    // state from earlier cases does not leak into the next one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<ErrorCase> cases = error_cases();
    // There are 21 codes, from 0 to 20; a case added without a matching enum value, or left out,
    // fails here first.
    ASSERT_EQ(cases.size(), 21u);
    for (size_t i = 0; i < cases.size(); ++i) {
        const ErrorCase& c = cases[i];
        ASSERT_EQ(uint32_t(c.type), i);
        EXPECT_STREQ(context_error_message(c.type), c.message);
        // The pattern needs the error line with the message and a final period, then any text,
        // then the exit line naming context_error and the source path prefix. The ".*" spans
        // whatever is printed between the two lines.
        const std::string expected = escape_regex("[ERROR] Fatal error in mod - " + std::string(c.message) + ".") +
                                     ".*" +
                                     escape_regex("Exiting with exit status '1'. Function context_error, at file "
                                                  "src/ui/core/ui_context:");
        // Each trigger must end the child with exit status 1; the streamed message names the
        // failing case.
        EXPECT_EXIT(
            {
                // The box's line goes to standard output; the check reads standard error.
                dup2(2, 1);
                c.trigger();
            },
            ::testing::ExitedWithCode(1), expected)
            << c.message;
    }
}

TEST_F(ContextErrors, CodesPastTheTableAreUnknown) {
    // 21 is the first value past the last code; it and the largest 32-bit value both fall back to
    // the unknown text.
    EXPECT_STREQ(context_error_message(ContextErrorType(21)), "Unknown UI context error");
    EXPECT_STREQ(context_error_message(ContextErrorType(0xFFFFFFFF)), "Unknown UI context error");
}

} // namespace
} // namespace morvexui::test
