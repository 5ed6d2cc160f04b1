// Handles of UI contexts and their resources: layout, staleness, slot reuse,
// queued updates and text, the capture flags.
#include "ui_fixture.h"

#include "morvexui/ui_button.h"
#include "morvexui/ui_widgets.h"

#include "uikit/document.h"

#include <unistd.h>

#include <functional>
#include <utility>
#include <vector>

namespace morvexui::test {
namespace {

// An element that counts its Update events.
class CountingElement : public Element {
public:
    // Subscribes only to Update events. The final true is the flag that, as element_test shows,
    // lets an element hold text.
    explicit CountingElement(Element* parent) : Element(parent, Events::Update, "div", true) {}
    // Counts Update events and ignores all other types.
    void process_event(const Event& event) override {
        if (event.type == EventType::Update) ++updates;
    }
    int updates = 0;
};

using ContextHandles = UiTest;

// Pins the first slot ids a fresh context hands out, and checks that the toolkit id string matches
// the element's own id.
TEST_F(ContextHandles, FirstResourceKeysAndToolkitIds) {
    const ContextId context = open_new_context();
    Button* button = context.create_element<Button>(context.get_root_element(), "Go", ButtonStyle::Primary);
    EXPECT_EQ(button->get_resource_id().slot_id, 0x40100000u);
    EXPECT_EQ(button->get_id(), "Button-1048576");
    EXPECT_EQ(button->get_toolkit_element()->id(), "Button-1048576");
    Style* style = context.create_style();
    EXPECT_EQ(style->get_resource_id().slot_id, 0x100001u);
    EXPECT_FALSE(style->get_resource_id().is_element());
    // Dereferencing a ResourceId inside the open context yields the object it was made for.
    EXPECT_EQ(*ResourceId{0x100001u}, style);
    EXPECT_EQ(*button->get_resource_id(), button);
    // For an element id, as_element returns the same pointer as plain dereferencing.
    EXPECT_EQ(button->get_resource_id().as_element(), button);
    context.close();
}

TEST_F(ContextHandles, ADestroyedResourceGoesStaleAndItsQueuedUpdateIsDropped) {
    const ContextId context = open_new_context();
    auto* element = context.create_element<CountingElement>(context.get_root_element());
    const ResourceId id = element->get_resource_id();
    // The first removal destroys the element; the second returns false because the id no longer
    // names a child.
    context.get_root_element()->remove_child(id);
    EXPECT_FALSE(context.get_root_element()->remove_child(id));
    // The Update queued when it was made is dropped silently.
    context.process_updates();
    // Slots are not reused until more than 64 are free.
    auto* next = context.create_element<CountingElement>(context.get_root_element());
    // The new element takes the next slot, not the freed one, because only one slot is free.
    EXPECT_EQ(next->get_resource_id().slot_id, 0x40100001u);
    context.close();
}

// Creating an element queues exactly one Update for it. A style's id queued for update produces no
// event.
TEST_F(ContextHandles, EveryNewElementGetsOneUpdateAndStylesNone) {
    const ContextId context = open_new_context();
    auto* element = context.create_element<CountingElement>(context.get_root_element());
    Style* style = context.create_style();
    context.queue_element_update(style->get_resource_id()); // a style id produces no event
    context.process_updates();
    EXPECT_EQ(element->updates, 1);
    context.process_updates();
    EXPECT_EQ(element->updates, 1);
    // Two queued updates before one pass are merged, so the count goes from 1 to 2, not 3.
    element->queue_update();
    element->queue_update();
    context.process_updates();
    EXPECT_EQ(element->updates, 2);
    context.close();
}

TEST_F(ContextHandles, TextIsWrittenAtTheNextUpdatePass) {
    const ContextId context = open_new_context();
    // Text set inside the constructor, before the element had an id.
    Label* label = context.create_element<Label>(context.get_root_element(), "a<b>", LabelStyle::Normal);
    Label* gone = context.create_element<Label>(context.get_root_element(), LabelStyle::Normal);
    // The queued text belongs to an element that is removed before the pass, so it must be dropped
    // with it.
    gone->set_text("lost");
    EXPECT_EQ(label->get_toolkit_element()->get_inner_rml(), "");
    context.get_root_element()->remove_child(gone->get_resource_id());
    context.process_updates();
    // The text is escaped on the way in: "<" and ">" become entities.
    EXPECT_EQ(label->get_toolkit_element()->get_inner_rml(), "a&lt;b&gt;");
    context.close();
}

// A label made with its text and destroyed before the frame, then elements
// of the same size, one of which the allocator usually puts at its address:
// the text dies with the label, and the new elements keep their children.
TEST_F(ContextHandles, TextQueuedByADestroyedElementReachesNoOther) {
    const ContextId context = open_new_context();
    Element* root = context.get_root_element();
    Label* label = context.create_element<Label>(root, "stray", LabelStyle::Normal);
    // The address is kept only for comparison and is never dereferenced.
    const void* address = label;
    root->remove_child(label->get_resource_id());
    std::vector<std::pair<Element*, Element*>> made;
    // Stops after 8 pairs, or as soon as a container lands at the destroyed label's address, which
    // is the case that matters.
    for (int i = 0; i < 8 && (made.empty() || made.back().first != address); ++i) {
        Element* container = context.create_element<Element>(root, 0u, "div", false);
        made.emplace_back(container, context.create_element<Element>(container, 0u, "div", false));
    }
    context.process_updates();
    for (const auto& [container, child] : made) {
        // No container may carry the stray text, and every child must still sit under its own
        // container in the toolkit tree.
        EXPECT_EQ(container->get_toolkit_element()->get_inner_rml().find("stray"), std::string::npos);
        EXPECT_EQ(child->get_toolkit_element()->parent(), container->get_toolkit_element());
    }
    context.close();
}

TEST_F(ContextHandles, DocumentsMapBackToTheirContexts) {
    const ContextId context = create_context();
    EXPECT_EQ(get_context_from_document(context.get_document()), context);
    // A document made straight through the toolkit, not through create_context, maps to no
    // context.
    uikit::Document* unknown = toolkit()->create_document();
    EXPECT_EQ(get_context_from_document(unknown), no_context);
    // A context made with a null document still returns some document, and that document does not
    // map back to the context.
    const ContextId placeholder = create_context(static_cast<uikit::Document*>(nullptr));
    EXPECT_EQ(get_context_from_document(placeholder.get_document()), no_context);
}

TEST_F(ContextHandles, CaptureFlagsStartOnAndStaleIdsReadFalse) {
    const ContextId context = create_context();
    // Both flags start on and are set separately: clearing input leaves mouse capture on.
    EXPECT_TRUE(context.captures_input());
    EXPECT_TRUE(context.captures_mouse());
    context.set_captures_input(false);
    EXPECT_FALSE(context.captures_input());
    EXPECT_TRUE(context.captures_mouse());
    const ContextId stale{0x00312345u};
    // An id naming no context reads false for both flags, and its setters have no effect.
    EXPECT_FALSE(stale.captures_input());
    stale.set_captures_mouse(true); // does nothing
    EXPECT_FALSE(stale.captures_mouse());
}

TEST_F(ContextHandles, OpenIfNotAlreadyAndTryClose) {
    const ContextId context = create_context();
    // try_close_current_context returns the context it closed, or no_context when none was open.
    EXPECT_EQ(try_close_current_context(), no_context);
    // open_if_not_already returns true only when it actually opened the context.
    EXPECT_TRUE(context.open_if_not_already());
    EXPECT_FALSE(context.open_if_not_already());
    EXPECT_EQ(get_current_context(), context);
    EXPECT_EQ(try_close_current_context(), context);
    EXPECT_EQ(try_close_current_context(), no_context);
}

// A handle's kind bits must be those its resource was made with: a style's id
// with the element flag set, or an element's with it cleared, names nothing, in
// every place a handle is decoded.
TEST_F(ContextHandles, AHandleWithAnotherKindNeverResolves) {
    // Each decode below must kill the process, so each one runs in a re-executed child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ContextId context = open_new_context();
    const ResourceId style = context.create_style()->get_resource_id();
    const ResourceId element =
        context.create_element<Element>(context.get_root_element(), 0u, "div", false)->get_resource_id();
    // The forged ids keep the real slot number but flip the element flag, so the kind bits no
    // longer match the resource in that slot.
    const ResourceId forged_element{style.slot_id | element_resource_flag};
    const ResourceId forged_style{element.slot_id & ~element_resource_flag};
    struct Case {
        const char* label;
        std::function<void()> decode;
        const char* message;
    };
    const char* not_resolved = "Failed to get a UI resource from the current open UI context";
    const Case cases[] = {
        {"resolve a forged element", [&] { (void)*forged_element; }, not_resolved},
        {"resolve a forged style", [&] { (void)*forged_style; }, not_resolved},
        {"a forged element as an element", [&] { (void)forged_element.as_element(); }, not_resolved},
        {"destroy a forged element", [&] { context.destroy_resource(forged_element); },
         "Attempted to destroy a UI resource that doesn't exist in the current context"},
        {"destroy a forged style", [&] { context.destroy_resource(forged_style); },
         "Attempted to destroy a UI resource that doesn't exist in the current context"},
        {"update a forged element", [&] { context.queue_element_update(forged_element); },
         "Attempted to update a UI element in a different UI context than the one that's open"},
    };
    for (const Case& c : cases) {
        // Standard output is redirected to standard error, because the death-test pattern is
        // matched against standard error.
        EXPECT_EXIT(
            {
                dup2(2, 1);
                c.decode();
            },
            ::testing::ExitedWithCode(1), std::string("Fatal error in mod - ") + c.message)
            << c.label;
    }
    // The genuine handles still resolve to their own objects.
    EXPECT_FALSE((*style)->is_element());
    // The forgeries ran only in child processes, so this process still holds both resources, and
    // each genuine handle resolves to its own kind.
    EXPECT_TRUE(element.as_element()->is_element());
    context.close();
}

TEST_F(ContextHandles, TeardownDestroysEveryElementOnceWhateverItsParent) {
    const ContextId context = open_new_context();
    Element* root = context.get_root_element();
    Element* parent = context.create_element<Element>(root, 0u, "div", false);
    Element* child = context.create_element<Element>(parent, 0u, "div", false);
    // The element made with no parent and its own child exist only in the context's records.
    // Teardown must reach them as well as the attached tree.
    Element* unattached = context.create_element<Element>(nullptr, 0u, "div", false);
    context.create_element<Element>(unattached, 0u, "div", false);
    // Destroyed directly: leaves its parent's list, so the parent never reaches it again.
    context.destroy_resource(child->get_resource_id());
    context.close();
    destroy_context(context);
    // After destroy_context, the old handle reads like a stale one.
    EXPECT_FALSE(context.captures_input());
}

TEST_F(ContextHandles, ADocumentContextsRootIsAShimWhoseChildrenGoAtTeardown) {
    const ContextId context = create_context(test_asset_path("config_sub_menu.rml"));
    ASSERT_NE(context.get_document(), nullptr);
    EXPECT_EQ(get_context_from_document(context.get_document()), context);
    context.open();
    Element* root = context.get_root_element();
    // In a context built from an RML document, the root element is a shim.
    EXPECT_TRUE(root->is_shim());
    Element* child = context.create_element<Element>(root, 0u, "div", false);
    context.create_element<Element>(root, 0u, "div", false);
    context.destroy_resource(child->get_resource_id());
    // One child was already destroyed directly; clear_children removes the rest and leaves the
    // root with no children.
    context.clear_children();
    EXPECT_TRUE(root->get_children().empty());
    context.close();
    destroy_context(context);
}

} // namespace
} // namespace morvexui::test
