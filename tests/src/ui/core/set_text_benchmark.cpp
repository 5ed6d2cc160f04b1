// A mod setting a label's text of n lines through morvexui_set_text, and the frame
// that applies it under the UI lock: every newline becomes a line-break element and
// every line's words a text node, which are built, styled, laid out and drawn. The
// time per newline must not grow with n, or one long text freezes the display.
#include "mod_guest.h"
#include "ui_fixture.h"

#include <benchmark/benchmark.h>

#include <string>

namespace morvexui::test {
namespace {

void SetText(benchmark::State& state, const std::string& line) {
    const size_t newlines = size_t(state.range(0));
    BenchmarkUi ui;
    ModGuest mod;
    const uint32_t context = mod.call("morvexui_create_context");
    mod.call("morvexui_open_context", {context});
    const uint32_t label = mod.call("morvexui_create_label", {context, root, mod.string("-"), 0});
    mod.call("morvexui_close_context", {context});
    mod.call("morvexui_show_context", {context});
    std::string lines;
    for (size_t i = 0; i < newlines; ++i) lines += line + '\n';
    const uint32_t text = mod.string(lines);
    auto set_text_and_draw = [&] {
        mod.call("morvexui_open_context", {context});
        mod.call("morvexui_set_text", {label, text});
        mod.call("morvexui_close_context", {context});
        ui.frame();
    };
    // The first frame also touches the memory the elements take for the first time,
    // a cost the system's paging sets; each timed frame replaces the elements the
    // last one made.
    set_text_and_draw();
    for (auto _ : state) set_text_and_draw();
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(newlines));
    state.SetComplexityN(int64_t(newlines));
}
void line_counts(benchmark::internal::Benchmark* b) {
    for (int64_t lines : {10'000, 20'000, 50'000, 100'000, 200'000}) b->Arg(lines);
    b->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}
BENCHMARK_CAPTURE(SetText, newlines, std::string())->Apply(line_counts);
BENCHMARK_CAPTURE(SetText, lines_of_two_words, std::string("two words"))->Apply(line_counts);

} // namespace
} // namespace morvexui::test
