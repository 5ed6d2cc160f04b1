// Random documents made of the layout properties the toolkit knows (flex rows and
// columns, inline blocks, positioned and fixed boxes, scrollers, min/max sizes,
// percentages, line heights): laying each out with layouts reused within the pass
// must give the boxes that laying every box out afresh gives.
#include "layout_engine.h"
#include "uikit/document.h"
#include "uikit_fixture.h"

#include <cmath>
#include <cstdlib>
#include <random>

namespace uikit::test {
namespace {

// clang-format off
const char* declarations[] = {
    "display: block", "display: flex", "display: flex; flex-direction: column", "display: inline-block",
    "display: inline", "display: inline-flex", "display: none",
    "position: relative", "position: absolute", "position: fixed", "z-index: 2", "z-index: -1",
    "left: 0", "right: 10px", "top: 20%", "bottom: 5px", "left: 30%",
    "width: 50px", "width: 30%", "height: 40px", "height: 25%", "width: auto",
    "min-width: 0", "min-width: 20px", "min-height: 15px", "min-height: 50%",
    "max-width: 60px", "max-width: 50%", "max-height: 30px", "max-height: 40%",
    "margin: auto", "margin: 5px", "margin: 0 auto", "margin-top: -3px",
    "padding: 3px", "padding: 5%", "border: 2px #ffffff", "box-sizing: border-box",
    "overflow: hidden", "overflow: auto", "overflow: scroll", "overflow-y: auto", "overflow-x: auto",
    "flex: 1", "flex: 1 1 0", "flex: 0 0 auto", "flex: 2 1 30px", "flex-shrink: 0.5", "flex-shrink: 0",
    "flex-grow: 0.3", "flex-basis: 40%", "align-items: center", "align-items: flex-start", "align-self: flex-end",
    "align-self: stretch", "justify-content: space-between", "justify-content: center", "gap: 4px",
    "line-height: 0", "line-height: 1.5", "line-height: 20px", "font-size: 10px", "font-size: 1.5em",
    "white-space: nowrap", "white-space: pre", "text-align: center", "letter-spacing: 0.1em",
};
// The text pieces include several words that can wrap and runs with leading and trailing spaces.
const char* words[] = {"a", "word", "longer words", "several words that wrap", "x y z", "  spaced  "};
// clang-format on

void add_children(std::string& rml, std::mt19937& rng, int depth) {
    // Recursion stops at depth 7. Above that, each element gets 0 to 4 children.
    const int count = depth >= 7 ? 0 : int(rng() % 5);
    for (int i = 0; i < count; ++i) {
        // One child in four is a bare text piece instead of a div.
        if (rng() % 4 == 0) {
            rml += words[rng() % std::size(words)];
            continue;
        }
        std::string style;
        // Each div gets 0 to 4 declarations picked at random, so repeats and conflicting picks are
        // possible. An entry with an inner ";" adds more than one property.
        for (int k = int(rng() % 5); k > 0; --k) {
            style += declarations[rng() % std::size(declarations)];
            style += "; ";
        }
        rml += "<div style=\"" + style + "\">";
        add_children(rml, rng, depth + 1);
        rml += "</div>";
    }
}

class LayoutFuzz : public UikitTest {};

TEST_F(LayoutFuzz, ReusedLayoutsGiveTheBoxesOfFreshOnes) {
    const char* seed = std::getenv("UIKIT_FUZZ_SEED");
    // UIKIT_FUZZ_SEED picks the seed, and without it the seed is 4242. Text that atoi cannot read
    // gives seed 0.
    std::mt19937 rng(seed ? unsigned(std::atoi(seed)) : 4242u);
    const char* requested = std::getenv("UIKIT_FUZZ_ITERATIONS");
    // A count below 1, or text that atoi cannot read, runs a single iteration.
    const int iterations = requested ? std::max(1, std::atoi(requested)) : 400;
    for (int i = 0; i < iterations; ++i) {
        const Vector2i viewport = rng() % 2 ? Vector2i{160, 120} : Vector2i{300, 200};
        context->set_dimensions(viewport);
        std::string rml;
        add_children(rml, rng, 0);
        Document* d = make_document("body { font-family: \"DejaVu Sans\"; font-size: 12px; }");
        d->set_inner_rml(rml);
        update();
        // update() gives the boxes with layouts reused within the pass. layout_document with false
        // lays the same document out again, giving the fresh boxes.
        const std::vector<float> reused = geometry_of(*d);
        layout_document(*d, {float(viewport.x), float(viewport.y)}, false);
        const std::vector<float> fresh = geometry_of(*d);
        bool same = reused.size() == fresh.size();
        for (size_t k = 0; same && k < fresh.size(); ++k)
            same = reused[k] == fresh[k] || (std::isnan(reused[k]) && std::isnan(fresh[k]));
        // The document is unloaded before the assertion, because ASSERT_TRUE returns from the test
        // on failure.
        context->unload_document(d);
        // Printing the viewport and the generated RML lets a failing case be rebuilt directly.
        ASSERT_TRUE(same) << "reused and fresh layouts differ at " << viewport.x << "x" << viewport.y << " for\n"
                          << rml;
    }
}

} // namespace
} // namespace uikit::test
