// A mod showing n buttons destroys the one the keyboard would focus before each
// frame: the frame, on the present thread under the UI lock, searches the
// document's tab order for the next focus target (an element marked
// "autofocus", else the first that takes focus). The search must cost time in
// proportion to n, as the frame's own restyle and layout do, or a long list
// freezes the display.
#include "button_counts.h"
#include "mod_guest.h"
#include "ui_fixture.h"

#include <deque>

namespace morvexui::test {
namespace {

void DestroyFocusedThenFrame(benchmark::State& state) {
    const int64_t count = state.range(0);
    BenchmarkUi ui;
    ModGuest mod;
    const uint32_t context = mod.call("morvexui_create_context");
    const uint32_t text = mod.string("Button");
    // Oldest first: the first in tab order, which the idle keyboard frame focuses.
    std::deque<uint32_t> buttons;
    auto add_button = [&] { buttons.push_back(mod.call("morvexui_create_button", {context, root, text, 0})); };
    mod.call("morvexui_open_context", {context});
    for (int64_t i = 0; i < count; ++i) add_button();
    mod.call("morvexui_close_context", {context});
    mod.call("morvexui_show_context", {context});
    ui.frame();
    for (auto _ : state) {
        // The focus target goes and a new button comes last, so n holds.
        mod.call("morvexui_open_context", {context});
        mod.call("morvexui_destroy_element", {root, buttons.front()});
        buttons.pop_front();
        add_button();
        mod.call("morvexui_close_context", {context});
        ui.frame();
    }
    std::lock_guard lock(ui_state_mutex());
    ContextId{context}.open();
    const bool found =
        get_ui_state()->last_focus_target == ResourceId{buttons.front()}.as_element()->get_toolkit_element();
    ContextId{context}.close();
    if (!found) state.SkipWithError("the frame did not settle on the first button");
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
    state.SetComplexityN(count);
}
BENCHMARK(DestroyFocusedThenFrame)->Apply(button_counts);

} // namespace
} // namespace morvexui::test
