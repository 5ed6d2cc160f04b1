// Mutation fuzzing of the RML and RCSS parsers (and the style, layout and drawing
// passes behind them): malformed input must give warnings and a usable document,
// never a crash, and layouts reused within a pass must give the boxes a layout from
// scratch gives. Run it under the address/undefined sanitizer build to catch
// memory faults as well.
#include "layout_engine.h"
#include "software_renderer.h"
#include "uikit/data_model.h"
#include "uikit/document.h"
#include "uikit/style_sheet.h"
#include "uikit_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

namespace uikit::test {
namespace {

// Five RML seeds, picked in turn by iteration index (i % 5). The third seed uses data bindings.
// They only resolve against the "fuzz" model that the test builds, with flag, count, names, hit
// and up.
const char* rml_seeds[] = {
    R"(<rml><head><style>body{display:block} div{display:flex;padding:2dp;gap:3px} .a:hover>p{color:rgba(1,2,3,0.5)}</style></head>
<body><div class="a" style="width:50%;border:1px red;border-radius:4px"><p>text &amp; more<br/>x</p><span>y</span></div>
<div style="overflow:auto;height:20px;position:relative"><div style="position:absolute;right:0;bottom:1px">z</div></div></body></rml>)",
    R"(<rml><body><div id="x" style="display:flex;flex-direction:column;height:100px"><div style="flex:1 0 10%;min-height:5px;margin:auto">a b c d e f</div><img src="?/none"/></div></body></rml>)",
    R"RML(<rml><body data-model="fuzz"><div data-for="n, i : names" data-class-on="i == count" data-event-click="count = i; hit(i, n)">{{n | up}} {{ i * 2 + count }}</div>
<p data-if="flag || !flag" data-attr-x="'a' + count" data-style-width="count + 'px'" data-value="count"><input type="checkbox" data-checked="flag"/></p></body></rml>)RML",
    R"(<rml><body style="font-size:30px;text-align:center;white-space:pre-wrap"><em style="display:inline-block;width:10px">long   words here</em>&nbsp;&#169;</body></rml>)",
    R"(<rml><body><div style="display:flex;height:90px;overflow:auto"><div style="display:flex;flex-direction:column;flex:1 1 0"><div style="display:flex;padding:1px"><span style="display:inline-block;width:30px">w o r d s</span><div style="position:relative;flex:2;z-index:-1"><div style="position:absolute;left:1px;right:2px;margin:auto;width:5px">a</div></div></div>
<div style="overflow-y:auto;max-height:40%;min-width:0;flex-shrink:0.5">long text that wraps and wraps<div style="position:fixed;right:0">f</div></div></div><p style="width:20%;max-width:50%;line-height:0">x<span style="display:inline-block;padding:2px">y z</span></p></div></body></rml>)",
};

// RCSS seeds, picked in turn by i % 3. Together with the RML seeds they also form the pool that
// mutate() splices text from.
const char* rcss_seeds[] = {
    "body { display: block; } div.a > p:hover, #b [x=y] { color: #fff; margin: 1px 2dp 3% auto; flex: 1 1 0; }",
    "@media x { a { b: c } } /* comment */ span { border: 2px rgb(1,2,3); overflow: hidden auto; gap: 1px 2px; }",
    "[data-x~=\"q\"] { font-weight: bold; line-height: 1.5; nav-down: #next; } em{opacity:.5}",
};

// Returns a copy of s with 1 to 6 random edits. Each edit picks a position in [0, size] and one of
// six kinds: bit flip, insert a syntax character, erase, duplicate a run, splice from the pool, or
// repeat one character. Because the position may equal size, the kinds that read a character first
// check pos < s.size().
std::string mutate(std::string s, std::mt19937& rng, const std::vector<std::string>& pool) {
    // Characters the parsers treat specially, plus digits, hex letters and a few non-ASCII bytes.
    static const std::string interesting = "<>/=\"'{}:;#.[]()&!*@ \n-%0123456789abcdefxyz\xc3\xa9\xff";
    const int count = 1 + int(rng() % 6);
    for (int k = 0; k < count; ++k) {
        // Position size() means an insert at the end; an empty string only ever gets position 0.
        const size_t pos = s.empty() ? 0 : rng() % (s.size() + 1);
        switch (rng() % 6) {
        case 0:
            // XOR with 1 << (0..7) flips exactly one bit of the byte.
            if (!s.empty() && pos < s.size()) s[pos] = char(s[pos] ^ (1 << (rng() % 8)));
            break;
        case 1: s.insert(pos, 1, interesting[rng() % interesting.size()]); break;
        case 2:
            // Erase length is 1..16; std::string::erase clamps it to what remains after pos.
            if (pos < s.size()) s.erase(pos, 1 + rng() % 16);
            break;
        case 3:
            // substr copies up to 32 characters before the insert runs, so the source text is read
            // before s changes.
            if (pos < s.size()) s.insert(pos, s.substr(pos, 1 + rng() % 32));
            break;
        case 4: {
            const std::string& other = pool[rng() % pool.size()];
            // from may equal other.size(), which makes substr return an empty string rather than
            // throw.
            const size_t from = rng() % (other.size() + 1);
            // Inserts 0 to 63 characters.
            s.insert(pos, other.substr(from, rng() % 64));
            break;
        }
        default:
            // Replaces one character with 1 to 8 copies of itself, making a run up to 7 characters
            // longer.
            if (pos < s.size()) s.replace(pos, 1, std::string(1 + rng() % 8, s[pos]));
            break;
        }
    }
    return s;
}

class ParserFuzz : public UikitTest {};

TEST_F(ParserFuzz, MutatedDocumentsAndSheetsNeverCrash) {
    std::vector<std::string> pool;
    for (const char* s : rml_seeds) pool.emplace_back(s);
    for (const char* s : rcss_seeds) pool.emplace_back(s);
    // UIKIT_FUZZ_SEED makes a failing run repeatable. A non-numeric value parses as 0, and 12345
    // is used when it is unset.
    const char* seed = std::getenv("UIKIT_FUZZ_SEED");
    std::mt19937 rng(seed ? unsigned(std::atoi(seed)) : 12345u);
    // Bound by address, so these locals must outlive every document loaded below. count is
    // reassigned each iteration.
    bool flag = true;
    int count = 1;
    std::vector<std::string> names = {"a", "b", "c"};
    // The model name matches data-model="fuzz" in the third RML seed.
    DataModelConstructor model = context->create_data_model("fuzz");
    model.bind("flag", &flag);
    model.bind("count", &count);
    model.bind("names", &names);
    // Does nothing; it exists so the seed's hit(i, n) call resolves.
    model.bind_event_callback("hit", [](DataModelHandle, Event&, const std::vector<Variant>&) {});
    // Identity transform for "| up": returns the first argument, or an empty Variant when given
    // none.
    model.register_transform_func("up", [](const std::vector<Variant>& a) { return a.empty() ? Variant() : a[0]; });
    // A 160x120 frame; the random pointer coordinates below stay within it.
    SoftwareRenderer renderer(160, 120);
    context->set_render_interface(&renderer);
    context->set_dimensions({160, 120});
    // UIKIT_FUZZ_ITERATIONS runs a longer campaign (for the sanitizer build).
    const char* requested = std::getenv("UIKIT_FUZZ_ITERATIONS");
    // Clamped to at least 1, so a value that parses as 0 or negative still runs one iteration.
    const int iterations = requested ? std::max(1, std::atoi(requested)) : 1500;
    for (int i = 0; i < iterations; ++i) {
        std::string rml = mutate(rml_seeds[size_t(i) % std::size(rml_seeds)], rng, pool);
        // Applies 0 to 2 further rounds of mutation on top of the first.
        for (int extra = int(rng() % 3); extra > 0; --extra) rml = mutate(rml, rng, pool);
        Document* d = context->load_document_from_memory(rml, "fuzz.rml");
        // Loading must yield a document even for garbage input.
        ASSERT_NE(d, nullptr);
        const std::string rcss = mutate(rcss_seeds[size_t(i) % std::size(rcss_seeds)], rng, pool);
        d->set_style_sheet(StyleSheet::parse(rcss, "fuzz.rcss"));
        d->show();
        context->update();
        context->render();
        // Clicks each top-level child, which fires any data-event-click expressions that survived
        // mutation.
        for (int k = 0; k < d->child_count(); ++k) d->child(k)->dispatch_event("click");
        // Input over whatever was built: pointer, keys and text.
        for (int k = 0; k < 6; ++k) {
            // Six random inputs per iteration. Key identifiers range over 0..179, modifiers over
            // 0..7, and wheel deltas over -2..2.
            switch (rng() % 6) {
            case 0: context->process_mouse_move(int(rng() % 160), int(rng() % 120), 0); break;
            case 1: context->process_mouse_button_down(int(rng() % 3), 0); break;
            case 2: context->process_mouse_button_up(int(rng() % 3), 0); break;
            case 3: context->process_key_down(input::KeyIdentifier(rng() % 180), int(rng() % 8)); break;
            // A fixed string containing non-ASCII bytes.
            case 4: context->process_text_input("xÃ©"); break;
            default: context->process_mouse_wheel(float(int(rng() % 5) - 2), 0); break;
            }
        }
        // Marks every binding dirty and changes count, so the following update re-evaluates all
        // data expressions with a new value.
        model.get_model_handle().dirty_all_variables();
        count = int(rng() % 5);
        // The document stays usable after whatever it was fed.
        if (Element* first = d->child(0)) first->set_inner_rml(mutate("<div>ok <b>fine</b></div>", rng, pool));
        context->update();
        // Reusing layouts within the pass changes no box.
        const std::vector<float> reused = geometry_of(*d);
        layout_document(*d, {160, 120}, false);
        const std::vector<float> fresh = geometry_of(*d);
        bool same = reused.size() == fresh.size();
        for (size_t k = 0; same && k < fresh.size(); ++k)
            same = reused[k] == fresh[k] || (std::isnan(reused[k]) && std::isnan(fresh[k]));
        EXPECT_TRUE(same) << "reused and fresh layouts differ for\n" << rml << "\n" << rcss;
        context->unload_document(d);
        // Drains the warnings the malformed input produced before the next iteration.
        take_warnings();
        // Stops at the first mismatch so the failure message holds only that input.
        if (!same) break;
    }
    // The renderer is a local, so the context must stop pointing at it before it goes out of
    // scope.
    context->set_render_interface(nullptr);
}

} // namespace
} // namespace uikit::test
