// Documents from RML: head links, entities, inner RML, custom tags, event attributes
// and event dispatch.
#include "uikit/document.h"
#include "uikit/element_text.h"
#include "uikit/factory.h"
#include "uikit_fixture.h"

#include <filesystem>

#include <fstream>
#include <unistd.h>

namespace uikit::test {
namespace {

class Rml : public UikitTest {};

// Writes content under name in a per-process temp folder and returns the full path. The same name
// written twice is overwritten.
std::filesystem::path write_file(const std::string& name, const std::string& content) {
    // One folder per process: ctest runs the cases of this file side by side.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("uikit_rml_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / name) << content;
    return dir / name;
}

TEST_F(Rml, LoadsLinkedSheetsTitleAndBody) {
    // The test expects width 50 from this linked sheet and height 7 from the inline style block,
    // so both sources must apply to #t.
    write_file("sheet.rcss", "body { display: block; } #t { color: #123456; width: 50dp; display: block; }");
    const auto path = write_file("doc.rml", R"(<rml>
        <head><title>Prompt</title><link type="text/rcss" href="sheet.rcss"/>
        <style>#t { height: 7px; }</style></head>
        <body id="root" class="dark"><div id="t">a &lt; b&#160;c &amp; d&nbsp;e<br/>f</div></body></rml>)");
    Document* d = context->load_document(path);
    ASSERT_NE(d, nullptr);
    d->show();
    update();
    EXPECT_EQ(d->title(), "Prompt");
    EXPECT_EQ(d->id(), "root");
    EXPECT_TRUE(d->is_class_set("dark"));
    Element* t = d->get_element_by_id("t");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->computed().colour, (Colourb{0x12, 0x34, 0x56, 0xFF}));
    EXPECT_FLOAT_EQ(t->box().content.x, 50.0f);
    EXPECT_FLOAT_EQ(t->box().content.y, 7.0f);
    // Text, the br, then the text "f".
    ASSERT_EQ(t->child_count(), 3);
    // Entities are decoded: &lt; and &amp; become < and &, and both &#160; and &nbsp; become
    // U+00A0.
    EXPECT_EQ(static_cast<ElementText*>(t->child(0))->text(), "a < b\u00a0c & d\u00a0e");
    EXPECT_EQ(t->child(1)->tag(), "br");
    // Serialising re-escapes < and & but writes the no-break space as the raw character, and br as
    // self-closing.
    EXPECT_EQ(t->get_inner_rml(), "a &lt; b\u00a0c &amp; d\u00a0e<br/>f");
}

TEST_F(Rml, MissingFilesAndLinksAreReported) {
    // A missing document file gives null rather than an empty document.
    EXPECT_EQ(context->load_document("/nonexistent/doc.rml"), nullptr);
    const auto path = write_file(
        "lonely.rml", R"(<rml><head><link type="text/rcss" href="missing.rcss"/></head><body><p/></body></rml>)");
    Document* d = context->load_document(path);
    ASSERT_NE(d, nullptr);
    // A missing linked sheet does not stop the body from loading.
    EXPECT_EQ(d->child_count(), 1);
    // The test expects two warnings in total from the two loads above.
    EXPECT_EQ(take_warnings().size(), 2u);
}

TEST_F(Rml, InnerRmlReplacesChildren) {
    Document* d = make_document();
    d->set_inner_rml(R"(<div id="a" class="x y">one<span>two</span></div>)");
    Element* a = d->get_element_by_id("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->class_names(), "x y");
    a->set_inner_rml("plain &amp; <b>bold</b>");
    ASSERT_EQ(a->child_count(), 2);
    // The trailing space before <b> stays in the text node.
    EXPECT_EQ(static_cast<ElementText*>(a->child(0))->text(), "plain & ");
    EXPECT_EQ(a->child(1)->tag(), "b");
    a->set_inner_rml("broken <b>oops");
    EXPECT_FALSE(take_warnings().empty());
    // An unclosed tag warns but keeps at least the text before it.
    EXPECT_GE(a->child_count(), 1);
}

// Builds a label child with id "made-in-code" in code when first attached to a document. built
// stops a second attach from adding another label.
struct Panel : Element {
    explicit Panel(std::string tag) : Element(std::move(tag)) {}
    bool built = false;
    void on_attach_to_document() override {
        if (!built && owner_document()) {
            built = true;
            append_child(owner_document()->create_element("label"))->set_attribute("id", "made-in-code");
        }
    }
};

TEST_F(Rml, CustomTagsUseRegisteredInstancers) {
    GenericElementInstancer<Panel> instancer;
    // Registered only for the load; the element keeps a pointer to the instancer, which lives
    // until the test ends.
    register_element_instancer("test-panel", &instancer);
    Document* d = load(R"(<rml><body><test-panel id="p" mode="x"/></body></rml>)");
    register_element_instancer("test-panel", nullptr);
    // dynamic_cast succeeds only if the registered instancer built this element.
    auto* panel = dynamic_cast<Panel*>(d->get_element_by_id("p"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->instancer(), &instancer);
    EXPECT_EQ(panel->get_attribute_or("mode"), "x");
    EXPECT_NE(d->get_element_by_id("made-in-code"), nullptr);
}

// Logs "name:phase:current:target" for each call. With stop set, it stops propagation after
// logging.
struct Recorder : EventListener {
    std::vector<std::string>* log;
    std::string name;
    bool stop = false;
    Recorder(std::vector<std::string>* l, std::string n, bool s = false) : log(l), name(std::move(n)), stop(s) {}
    void process_event(Event& e) override {
        // Any phase other than Capture or Target is logged as bubble.
        const char* phase = e.phase() == EventPhase::Capture  ? "capture"
                            : e.phase() == EventPhase::Target ? "target"
                                                              : "bubble";
        log->push_back(name + ":" + phase + ":" + e.current_element()->id() + ":" + e.target_element()->id());
        if (stop) e.stop_propagation();
    }
};

TEST_F(Rml, EventsRunCaptureTargetBubble) {
    Document* d = make_document();
    d->set_inner_rml(R"(<div id="outer"><div id="inner"><p id="leaf"/></div></div>)");
    std::vector<std::string> log;
    Recorder cap(&log, "cap"), bub(&log, "bub"), tgt(&log, "tgt"), stopper(&log, "stop", true);
    Element* outer = d->get_element_by_id("outer");
    Element* inner = d->get_element_by_id("inner");
    Element* leaf = d->get_element_by_id("leaf");
    // true registers for the capture phase, as the logged "cap:capture" entry shows.
    outer->add_event_listener("click", &cap, true);
    outer->add_event_listener("click", &bub);
    leaf->add_event_listener("click", &tgt);
    // Returns true when nothing stopped the event, and false after the stopper below does.
    EXPECT_TRUE(leaf->dispatch_event("click", {{"button", 0}}));
    EXPECT_EQ(log,
              (std::vector<std::string>{"cap:capture:outer:leaf", "tgt:target:leaf:leaf", "bub:bubble:outer:leaf"}));
    log.clear();
    // The stopper runs in inner's bubble phase, so outer's bubble listener never hears the event.
    inner->add_event_listener("click", &stopper);
    EXPECT_FALSE(leaf->dispatch_event("click"));
    EXPECT_EQ(log,
              (std::vector<std::string>{"cap:capture:outer:leaf", "tgt:target:leaf:leaf", "stop:bubble:inner:leaf"}));
    log.clear();
    // Events that do not bubble stop at the target.
    leaf->dispatch_event("click", {}, true, false);
    EXPECT_EQ(log, (std::vector<std::string>{"cap:capture:outer:leaf", "tgt:target:leaf:leaf"}));
    // Removal must pass the same capture flag used when the listener was added.
    outer->remove_event_listener("click", &cap, true);
    log.clear();
    leaf->dispatch_event("click", {}, true, false);
    EXPECT_EQ(log, (std::vector<std::string>{"tgt:target:leaf:leaf"}));
    // Listeners must outlive the elements they listen on.
    context->unload_document(d);
}

// A listener that removes elements on the event's path mid-dispatch.
struct Remover : EventListener {
    Element* parent;
    Element* victim;
    int calls = 0;
    Remover(Element* p, Element* v) : parent(p), victim(v) {}
    void process_event(Event&) override {
        ++calls;
        if (victim) parent->remove_child(victim);
        victim = nullptr;
    }
};

TEST_F(Rml, ListenersMayDestroyElementsOnThePath) {
    Document* d = make_document();
    d->set_inner_rml(R"(<div id="outer"><div id="inner"><p id="leaf"/></div></div>)");
    Element* outer = d->get_element_by_id("outer");
    Element* inner = d->get_element_by_id("inner");
    Element* leaf = d->get_element_by_id("leaf");
    // inner contains leaf, so removing it takes the event's target out of the tree.
    Remover remover{outer, inner};
    std::vector<std::string> log;
    Recorder after(&log, "after");
    leaf->add_event_listener("click", &remover);
    outer->add_event_listener("click", &after);
    // The target itself goes: the event ends there, so no listener sees a dead target.
    EXPECT_FALSE(leaf->dispatch_event("click"));
    EXPECT_EQ(remover.calls, 1);
    EXPECT_EQ(d->get_element_by_id("leaf"), nullptr);
    EXPECT_TRUE(log.empty());
    // An ancestor removed during the capture phase is skipped; the target still hears it.
    outer->set_inner_rml(R"(<div id="mid"><p id="leaf2"/></div>)");
    Element* mid = d->get_element_by_id("mid");
    Element* leaf2 = d->get_element_by_id("leaf2");
    // Receives the element remove_child hands back, so mid stays owned here until reset.
    std::unique_ptr<Element> kept;
    struct Detacher : EventListener {
        Element* parent;
        Element* child;
        std::unique_ptr<Element>* keep;
        Detacher(Element* p, Element* c, std::unique_ptr<Element>* k) : parent(p), child(c), keep(k) {}
        void process_event(Event&) override {
            if (child) *keep = parent->remove_child(child);
            child = nullptr;
        }
    } detacher(outer, mid, &kept);
    outer->remove_event_listener("click", &after);
    // Runs in outer's capture phase and detaches mid, the target's parent, before the target
    // phase.
    outer->add_event_listener("click", &detacher, true);
    Recorder at_leaf(&log, "leaf");
    leaf2->add_event_listener("click", &at_leaf);
    leaf2->dispatch_event("click");
    // "after" was removed above, so the target's listener is the only one that logs.
    EXPECT_EQ(log, (std::vector<std::string>{"leaf:target:leaf2:leaf2"}));
    kept.reset();
    context->unload_document(d);
}

// Listeners from "on<event>" attributes: one per distinct value, owned by the instancer.
struct ValueListener : EventListener {
    std::string value;
    std::vector<std::string>* calls;
    void process_event(Event& e) override { calls->push_back(value + "@" + e.current_element()->id()); }
};
// rfind(..., 0) == 0 is a prefix test: values starting with "unknown" get no listener. Any other
// value maps to one listener, reused for repeats, and made owns them all.
struct TestInstancer : EventListenerInstancer {
    std::vector<std::unique_ptr<ValueListener>> made;
    std::vector<std::string> calls;
    EventListener* instance_event_listener(const std::string& value, Element*) override {
        if (value.rfind("unknown", 0) == 0) return nullptr;
        for (auto& l : made)
            if (l->value == value) return l.get();
        made.push_back(std::make_unique<ValueListener>());
        made.back()->value = value;
        made.back()->calls = &calls;
        return made.back().get();
    }
};

TEST_F(Rml, EventAttributesUseTheListenerInstancer) {
    TestInstancer instancer;
    register_event_listener_instancer(&instancer);
    Document* d = load(R"(<rml><body>
        <button id="a" onclick="start_game:3"/><button id="b" onclick="start_game:3" onkeydown="unknown"/>
        <button id="c" onclick="open_menu"/></body></rml>)");
    // Unregistered after loading; the listeners are already attached and made keeps them alive.
    register_event_listener_instancer(nullptr);
    // "start_game:3" on a and b shares one listener, and "open_menu" adds the second; "unknown"
    // made none.
    EXPECT_EQ(instancer.made.size(), 2u);
    d->get_element_by_id("a")->dispatch_event("click");
    d->get_element_by_id("b")->dispatch_event("click");
    // b's onkeydown produced no listener, so this adds nothing to calls.
    d->get_element_by_id("b")->dispatch_event("keydown");
    d->get_element_by_id("c")->dispatch_event("click");
    EXPECT_EQ(instancer.calls, (std::vector<std::string>{"start_game:3@a", "start_game:3@b", "open_menu@c"}));
    context->unload_document(d);
}

TEST_F(Rml, FocusMovesBetweenElements) {
    Document* d = load(R"(<rml><head><style>button:focus { color: #ff0000; }</style></head>
        <body><button id="a"/><button id="b" autofocus=""/></body></rml>)");
    Element* a = d->get_element_by_id("a");
    Element* b = d->get_element_by_id("b");
    // autofocus on b gives it focus when the document loads.
    EXPECT_EQ(d->get_focus_leaf(), b);
    std::vector<std::string> log;
    Recorder blur(&log, "blur"), focus(&log, "focus");
    b->add_event_listener("blur", &blur);
    a->add_event_listener("focus", &focus);
    EXPECT_TRUE(a->focus());
    // b receives blur before a receives focus.
    EXPECT_EQ(log, (std::vector<std::string>{"blur:target:b:b", "focus:target:a:a"}));
    EXPECT_EQ(a->computed().colour.r, 255);
    // Once unfocused, b matches no :focus rule and the test expects white.
    EXPECT_EQ(b->computed().colour, (Colourb{255, 255, 255, 255}));
    a->blur();
    // Blurring the only focused element leaves the document itself as the focus leaf.
    EXPECT_EQ(d->get_focus_leaf(), d);
    // Removing the focused element leaves focus on the document.
    b->focus();
    d->remove_child(b);
    EXPECT_EQ(d->get_focus_leaf(), d);
    context->unload_document(d);
}

TEST_F(Rml, MalformedDocumentsWarnAndStayUsable) {
    // Unclosed tags, empty attributes, unterminated style, non-XML, bad entities and the empty
    // string. Each must still load and accept new inner RML.
    const char* inputs[] = {
        "<rml><body><div id=\"a\"><p>unclosed</div></body></rml>",
        "<rml><body><div id=\"a\" class=>x</div></body></rml>",
        "<rml><head><style>div { color: red </style></head><body><div id=\"a\"/></body>",
        "not xml at all <<<",
        "<rml><body><div id=\"a\">&bogus; &#xZZ;</div></body></rml>",
        "",
    };
    for (const char* input : inputs) {
        Document* d = load(input);
        ASSERT_NE(d, nullptr) << input;
        // Drains the warnings without checking their count; only usability is tested here.
        take_warnings();
        d->set_inner_rml("<div id=\"fresh\">ok</div>");
        update();
        EXPECT_NE(d->get_element_by_id("fresh"), nullptr) << input;
        context->unload_document(d);
    }
}

} // namespace
} // namespace uikit::test
