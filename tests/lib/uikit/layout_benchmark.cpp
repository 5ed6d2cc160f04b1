// Cost per frame of a 200-element document (restyle + layout, and geometry generation),
// and layout time per element of nested stretched flex rows as the nesting deepens.
#include "software_renderer.h"
#include "uikit/context.h"
#include "uikit/document.h"
#include "uikit/font_engine.h"
#include "uikit_fixture.h"

#include <benchmark/benchmark.h>

namespace {

using namespace uikit;

// Draw calls go nowhere: only geometry generation is measured.
class NullRenderer : public RenderInterface {
public:
    void render_geometry(const Vertex*, int, const uint32_t*, int index_count, TextureHandle, Vector2f) override {
        indices += index_count;
    }
    void enable_scissor_region(bool) override {}
    void set_scissor_region(int, int, int, int) override {}
    void set_transform(const Matrix4f*) override {}
    bool load_texture(TextureHandle& h, Vector2i& d, const std::string&) override {
        h = 1;
        d = {16, 16};
        return true;
    }
    bool generate_texture(TextureHandle& h, const uint8_t*, Vector2i) override {
        h = 2;
        return true;
    }
    void release_texture(TextureHandle) override {}
    long long indices = 0;
};

const char* sheet = R"(
body { display: block; font-family: "DejaVu Sans"; font-size: 18dp; }
div { display: block; }
#list { display: flex; flex-direction: column; height: 100%; overflow-y: auto; padding: 16dp; row-gap: 4dp; }
.row { display: flex; flex-direction: row; align-items: center; padding: 8dp; border: 1dp #ffffff40; border-radius: 8dp;
       background-color: #00000060; column-gap: 12dp; }
.row:hover { background-color: #ffffff20; }
.thumb { width: 48dp; height: 48dp; background-color: #bebedb19; border-radius: 4dp; }
.name { flex: 1 1 0; color: #f2f2f2; }
.value { width: 80dp; text-align: right; color: #cccccc; }
)";

// 1 list + 49 rows of (row, thumb, name, text, value, text) = 1 + 49 * 4 elements + texts ~ 200 elements.
std::string make_document_rml() {
    std::string rml = "<rml><body><div id=\"list\">";
    for (int i = 0; i < 49; ++i) {
        rml += "<div class=\"row\"><div class=\"thumb\"/><div class=\"name\">Option number " + std::to_string(i) +
               " with a longer label</div><div class=\"value\">" + std::to_string(i * 7) + "%</div></div>";
    }
    return rml + "</div></body></rml>";
}

struct Setup {
    NullRenderer renderer;
    std::unique_ptr<Context> context;
    Document* document = nullptr;
    Setup() {
        font_engine().load_face(uikit::test::test_font);
        ContextDesc desc;
        desc.dimensions = {1920, 1080};
        desc.render_interface = &renderer;
        context = std::make_unique<Context>(desc);
        document = context->load_document_from_memory(make_document_rml());
        document->set_style_sheet(StyleSheet::parse(sheet));
        document->show();
        context->update();
        context->render();
    }
};

void BM_RestyleAndLayout(benchmark::State& state) {
    Setup s;
    int i = 0;
    for (auto _ : state) {
        // A hover change on one row forces a restyle and a full layout, as it would in a frame.
        s.document->get_element_by_id("list")->child(i % 40)->set_pseudo_class("hover", ((i / 40) & 1) == 0);
        ++i;
        s.context->update();
    }
}
BENCHMARK(BM_RestyleAndLayout)->Unit(benchmark::kMicrosecond);

// A frame in which nothing changed: geometry comes from the per-element caches.
void BM_DrawUnchangedFrame(benchmark::State& state) {
    Setup s;
    for (auto _ : state) {
        s.context->render();
    }
    state.counters["indices"] = double(s.renderer.indices) / double(state.iterations());
}
BENCHMARK(BM_DrawUnchangedFrame)->Unit(benchmark::kMicrosecond);

// A frame after a state change: restyle, layout and geometry generation for every element.
void BM_UpdateAndDrawChangedFrame(benchmark::State& state) {
    Setup s;
    int i = 0;
    for (auto _ : state) {
        s.document->get_element_by_id("list")->child(i % 40)->set_pseudo_class("hover", ((i / 40) & 1) == 0);
        ++i;
        s.context->update();
        s.context->render();
    }
}
BENCHMARK(BM_UpdateAndDrawChangedFrame)->Unit(benchmark::kMicrosecond);

// Flex rows nested `depth` deep, each level a row holding a label and the next level;
// every item is stretched across the row. Layout time per element should not grow
// with the depth.
std::string make_nested_rows_rml(int depth) {
    std::string rml = "<rml><body>";
    for (int i = 0; i < depth; ++i) rml += "<div class=\"level\"><div class=\"label\">L" + std::to_string(i) + "</div>";
    for (int i = 0; i < depth; ++i) rml += "</div>";
    return rml + "</body></rml>";
}

const char* nested_sheet = R"(
body { display: block; font-family: "DejaVu Sans"; font-size: 14px; }
div { display: block; }
.level { display: flex; flex-direction: row; padding: 1px; column-gap: 2px; }
.label { width: 20px; }
)";

int count_elements(Element& e) {
    int n = 1;
    for (int i = 0; i < e.child_count(); ++i) n += count_elements(*e.child(i));
    return n;
}

void BM_NestedFlexRowsLayout(benchmark::State& state) {
    font_engine().load_face(uikit::test::test_font);
    ContextDesc desc;
    desc.dimensions = {1920, 1080};
    Context context(desc);
    Document* document = context.load_document_from_memory(make_nested_rows_rml(int(state.range(0))));
    document->set_style_sheet(StyleSheet::parse(nested_sheet));
    document->show();
    context.update();
    for (auto _ : state) {
        document->dirty_document_layout();
        context.update();
    }
    const double elements = double(count_elements(*document));
    state.counters["elements"] = elements;
    state.counters["time_per_element"] =
        benchmark::Counter(elements, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_NestedFlexRowsLayout)->DenseRange(8, 24, 4)->Unit(benchmark::kMicrosecond);

} // namespace
