// The mod UI exports driven the way broken or hostile mods might: random
// sequences of calls by two mods, whose handles, kinds, generations, guest
// addresses and values are mostly sound and sometimes not, with frames drawn
// in between. Sequences take turns at what they try besides sound calls:
// unsound arguments, the parts of widgets by guessed handles, contexts the
// calling mod did not make, text set on elements that die before the frame,
// long texts. Each sequence runs in a child process, which must either finish
// or end at its first refusal through the one exit every misuse takes ("Fatal
// error in mod - ..." and the exit line with status 1), and only at a call
// that was not sound: a refused sound call, a crash, a sanitizer report, an
// element that a frame took from under its parent or an attack that was not
// refused fails the seed. MORVEXUI_FUZZ_SEQUENCES (400) and MORVEXUI_FUZZ_SEED
// (1, the first sequence's) lengthen and move the run; CI runs it under the
// address and undefined-behaviour sanitizers.
#include "mod_ui_fuzz_sequence.h"
#include "ui_api_tables.h"
#include "ui_fixture.h"

#include "morvexui/ui_prompt.h"

#include "morvex_test/forked_run.h"

#include <sys/mman.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace morvexui::test {
namespace {

uint32_t setting(const char* name, uint32_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr ? uint32_t(std::strtoul(text, nullptr, 10)) : fallback;
}

// Every UI export by name, in registration order.
std::vector<std::string_view> export_names() {
    std::vector<std::string_view> names;
    for (auto table : {context_exports(), style_exports_before_text(), set_text_export(), style_exports_after_text(),
                       element_exports()}) {
        for (const UiExport& entry : table) names.push_back(entry.name);
    }
    for (const char* name :
         {"morvexui_create_texture_rgba32", "morvexui_create_texture_image_bytes", "morvexui_destroy_texture",
          "morvexui_create_imageview", "morvexui_set_imageview_texture"}) {
        names.push_back(name);
    }
    return names;
}

bool says(const std::string& output, std::string_view text) { return output.find(text) != std::string::npos; }

// What went wrong in one sequence's child; empty when it finished, or ended at
// a refusal that its call allowed.
std::string fault_in(const morvex::test::ShellResult& run, const FuzzProgress& progress, std::string_view call) {
    const std::string log = run.output.size() > 3000 ? run.output.substr(run.output.size() - 3000) : run.output;
    const int status = WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1;
    if (says(run.output, "runtime error") || says(run.output, "Sanitizer")) return "a sanitizer report:\n" + log;
    if (status == 0 && says(run.output, "fuzz sequence finished")) return "";
    if (status != 1 || !says(run.output, "Fatal error in mod - ") ||
        !says(run.output, "Exiting with exit status '1'")) {
        return "ended with wait status " + std::to_string(run.status) + ":\n" + log;
    }
    const std::string at = std::string(call) + " was refused";
    if (progress.checking) return "a frame's check was refused:\n" + log;
    switch (progress.expected) {
    case Expected::Finish: return "the sound call " + at + ":\n" + log;
    case Expected::FinishOrRefusal: return "";
    case Expected::PartRefusal:
        return says(run.output, "attempted to reach a part of a widget") ? "" : at + " for another reason:\n" + log;
    case Expected::ContextRefusal:
        return says(run.output, "attempted to reach a UI context the mod did not create")
                   ? ""
                   : at + " for another reason:\n" + log;
    }
    return "";
}

class ModUiFuzz : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        start_ui(document_menus());
    }

    ModGuest mod;
};

TEST_F(ModUiFuzz, RandomCallsFinishOrEndInTheirRefusal) {
    const uint32_t sequences = setting("MORVEXUI_FUZZ_SEQUENCES", 400);
    const uint32_t first_seed = setting("MORVEXUI_FUZZ_SEED", 1);
    const std::vector<std::string_view> names = export_names();
    ASSERT_EQ(names.size(), 103u);
    const ContextId destroyed = create_context();
    destroy_context(destroyed);
    const std::vector<uint32_t> program = {get_prompt_context_id().slot_id, document_launcher_context().slot_id,
                                           document_config_context().slot_id, create_context().slot_id,
                                           destroyed.slot_id};
    // The child's progress outlives it here.
    void* shared = mmap(nullptr, sizeof(FuzzProgress), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto* progress = new (shared) FuzzProgress();
    uint64_t finished_calls = 0;
    uint32_t finished_sequences = 0;
    for (uint32_t seed = first_seed; seed - first_seed < sequences; ++seed) {
        *progress = FuzzProgress{};
        const Turn turn = Turn(seed % turn_count);
        const morvex::test::ShellResult run = morvex::test::run_forked([&] {
            FuzzSequence(mod, seed, turn, names, program, *progress, [this] { frame(); }).run();
            std::puts("fuzz sequence finished");
        });
        finished_calls += progress->finished;
        if (WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) ++finished_sequences;
        EXPECT_EQ(fault_in(run, *progress, names[progress->call]), "")
            << "seed " << seed << " (turn " << uint32_t(turn) << "), after " << progress->finished << " calls";
    }
    munmap(shared, sizeof(FuzzProgress));
    std::printf("mod UI fuzzing from seed %u: %u sequences, %u finished whole, %llu calls reached their end\n",
                first_seed, sequences, finished_sequences, static_cast<unsigned long long>(finished_calls));
}

} // namespace
} // namespace morvexui::test
