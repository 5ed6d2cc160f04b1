// A mod destroys an element holding n buttons: its children come down last
// first, each leaving its parent's list and its toolkit element's. The whole
// must cost time in proportion to n, or a wide panel freezes the mod's call.
#include "button_counts.h"
#include "mod_guest.h"
#include "ui_fixture.h"

namespace morvexui::test {
namespace {

void DestroyAParentOfManyButtons(benchmark::State& state) {
    const int64_t count = state.range(0);
    BenchmarkUi ui;
    ModGuest mod;
    const uint32_t context = mod.call("morvexui_create_context");
    const uint32_t text = mod.string("Button");
    for (auto _ : state) {
        state.PauseTiming();
        mod.call("morvexui_open_context", {context});
        const uint32_t panel = mod.call("morvexui_create_element", {context, root});
        for (int64_t i = 0; i < count; ++i) mod.call("morvexui_create_button", {context, panel, text, 0});
        state.ResumeTiming();
        mod.call("morvexui_destroy_element", {root, panel});
        mod.call("morvexui_close_context", {context});
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
    state.SetComplexityN(count);
}
BENCHMARK(DestroyAParentOfManyButtons)->Apply(button_counts);

} // namespace
} // namespace morvexui::test
