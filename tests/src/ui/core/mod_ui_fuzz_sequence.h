#pragma once
// One random sequence of mod UI calls, made by two mods taking turns on one
// game thread, run in a child process of the fuzz test. The sequence keeps a
// model of what each mod made (contexts, styles, elements and their parents,
// the parts of its widgets, textures), so that it knows which of its calls are
// sound and must reach their end. It writes its progress where the parent can
// read it once the child has ended.
#include "mod_guest.h"

#include "morvexui/ui_handles.h"

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string_view>
#include <vector>

namespace morvexui::test {

// What a sequence tries besides sound calls; sequences take turns by seed.
enum class Turn : uint32_t { Sound, UnsoundArguments, WidgetParts, OtherContexts, TextOfTheDying, LongTexts };
inline constexpr uint32_t turn_count = 6;

// What the call under way may end in.
enum class Expected : uint32_t {
    Finish,          // a sound call: it must reach its end
    FinishOrRefusal, // unsound arguments: either
    PartRefusal,     // it reaches a part of a widget
    ContextRefusal,  // it names a context its mod did not create
};

// Written by the child as it goes, in memory the parent shares.
struct FuzzProgress {
    uint64_t finished = 0; // calls that reached their end
    uint32_t call = 0;     // the call under way: its index in the export names
    Expected expected = Expected::Finish;
    bool checking = false; // a frame and its check are under way
};

class FuzzSequence {
public:
    FuzzSequence(ModGuest& mod, uint32_t seed, Turn turn, const std::vector<std::string_view>& names,
                 std::vector<uint32_t> program_contexts, FuzzProgress& progress, std::function<void()> frame);
    // Ends the process with status 2 when a frame lost an element from under
    // its parent, 3 when an attack was not refused.
    void run();

private:
    // What a mod made in a context, and under what.
    struct Made {
        uint32_t handle;
        uint32_t parent; // none for a style or an element made without one
        bool element;
        bool takes_children; // an element that is no text holder
    };
    struct Part {
        uint32_t handle;
        uint32_t parent; // its own parent: the widget or another part
        uint32_t widget;
    };
    struct Mod {
        uint64_t index;
        std::vector<uint32_t> contexts;
        std::map<uint32_t, std::vector<Made>> live;  // by context
        std::map<uint32_t, std::vector<Part>> parts; // by context
        std::vector<uint32_t> textures;
    };

    void take_turn();
    void switch_mods();
    void sound_call();
    void unsound_call();
    void attack_a_part();
    void attack_another_context();
    void text_of_the_dying();
    void long_text();
    void draw_and_check();
    void check_parents(ContextId context, const std::vector<Made>& made);

    // Calls an export as the current mod, opening or closing its context
    // first the way a mod does; the result is v0.
    uint32_t call(std::string_view name, const std::vector<uint32_t>& args, Expected expected = Expected::Finish);
    void prepare_context(std::string_view name);
    void remember(std::string_view name, const std::vector<uint32_t>& args, uint32_t result);
    void remember_parts(uint32_t widget);
    void forget(uint32_t handle);

    // Sound arguments, or false when the mod has nothing the export could take.
    bool sound_arguments(std::string_view name, std::vector<uint32_t>& args);
    uint32_t sound_parent();
    uint32_t sound_resource(bool element_only);
    uint32_t made_parent(uint32_t parent);
    uint32_t sound_float();
    uint32_t unsound();
    void set_stack_floats(std::string_view name);

    Mod& mod_now() { return mods[current]; }
    std::vector<Made>& live_now() { return mods[current].live[opened]; }
    uint32_t any_of(const std::vector<uint32_t>& pool) { return pool[pick(pool.size())]; }
    size_t pick(size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(random); }
    bool chance(int one_in) { return pick(size_t(one_in)) == 0; }

    ModGuest& guest;
    std::mt19937 random;
    Turn turn;
    const std::vector<std::string_view>& names;
    std::vector<uint32_t> program_contexts; // the program's own, live and destroyed, for the mods to reach for
    FuzzProgress& progress;
    std::function<void()> frame;
    uint32_t text = 0;
    uint32_t texts = 0;
    uint32_t colour = 0;
    uint32_t bytes = 0;
    std::vector<uint32_t> long_texts;
    Mod mods[2];
    size_t current = 0;
    uint32_t opened = no_resource.slot_id; // the context open on the thread, the current mod's
};

} // namespace morvexui::test
