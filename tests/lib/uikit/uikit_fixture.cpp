/*
 * Prepares each toolkit test with the shared fonts, a fresh 800x600 context and a log sink that
 * collects warnings. At teardown it fails the test on any warning still left. load and
 * make_document build documents inside that context. border_rect and geometry_of read layout back
 * out as plain numbers. The warnings list sits behind a shared pointer, so the fixture and the
 * sink lambda both hold it.
 */
#include "uikit_fixture.h"

#include "uikit/element.h"
#include "uikit/element_text.h"
#include "uikit/font_engine.h"

namespace uikit::test {

void load_test_fonts() {
    // The static initialiser runs once per process, so the faces load only for the first test;
    // every later test only re-checks the saved result.
    static const bool loaded = [] {
        FontEngine& fonts = font_engine();
        bool ok = fonts.load_face(test_font);
        // load_face is called before `&& ok`, so every face is still tried after an earlier
        // failure, and one missing face fails the whole set.
        ok = fonts.load_face(test_font_bold) && ok;
        ok = fonts.load_face(test_font_mono) && ok;
        return ok;
    }();
    ASSERT_TRUE(loaded) << "fonts-dejavu-core must be installed";
}

void UikitTest::SetUp() {
    load_test_fonts();
    // The sink captures its own copy of the shared pointer, so the list it appends to stays alive
    // for as long as the sink is installed.
    auto sink = warnings_;
    set_log_sink([sink](LogLevel, const std::string& text) { sink->push_back(text); });
    ContextDesc desc;
    desc.dimensions = {800, 600};
    context = std::make_unique<Context>(desc);
}

void UikitTest::TearDown() {
    // The context is destroyed while the sink is still set, so a warning logged during that
    // destruction is still recorded and reported below.
    context.reset();
    set_log_sink({});
    // Only warnings that no take_warnings call removed are still here.
    for (const std::string& w : *warnings_) ADD_FAILURE() << "unexpected warning: " << w;
}

std::vector<std::string> UikitTest::take_warnings() {
    std::vector<std::string> out;
    // Swapping leaves the fixture's list empty, so warnings a test has taken are not reported
    // again at TearDown.
    out.swap(*warnings_);
    return out;
}

Document* UikitTest::load(const std::string& rml, bool show) {
    Document* d = context->load_document_from_memory(rml);
    if (show) d->show();
    // The update runs after the optional show, so the returned document has already been laid out
    // once.
    context->update();
    return d;
}

Document* UikitTest::make_document(const std::string& sheet) {
    Document* d = context->create_document();
    // The prefix makes body and div block-level, so trees built in code lay out as blocks; the
    // caller's rules are appended after it.
    d->set_style_sheet(StyleSheet::parse("body { display: block; } div { display: block; } " + sheet));
    d->show();
    return d;
}

Rect border_rect(Element* e) {
    const Vector2f p = e->get_absolute_offset(BoxArea::Border);
    const Vector2f s = e->box().size(BoxArea::Border);
    return {p.x, p.y, s.x, s.y};
}

std::vector<float> geometry_of(Element& root) {
    std::vector<float> out;
    // The generic lambda receives itself as self because a lambda cannot name itself. The walk is
    // pre-order: an element's box, then its text fragments, then its children. An element adds
    // four floats and each fragment three, so a text element with two fragments adds 10.
    auto walk = [&](auto&& self, Element& e) -> void {
        const Rect r = border_rect(&e);
        out.insert(out.end(), {r.x, r.y, r.w, r.h});
        if (e.is_text()) {
            for (const auto& f : static_cast<ElementText&>(e).fragments())
                out.insert(out.end(), {f.position.x, f.position.y, f.width});
        }
        for (int i = 0; i < e.child_count(); ++i) self(self, *e.child(i));
    };
    walk(walk, root);
    return out;
}

} // namespace uikit::test
