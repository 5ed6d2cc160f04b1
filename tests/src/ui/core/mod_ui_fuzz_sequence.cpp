/*
 * Drives one random sequence of UI export calls made by two mods taking turns. It keeps a model of
 * each mod's contexts, textures, elements and widget parts, so that arguments can be built soundly
 * or broken on purpose. run creates two contexts per mod, then mixes frames, mod switches and
 * turns of the kind chosen by the sequence's Turn. Every export goes through call, which writes
 * the export index and the expected outcome into the shared progress before invoking it, and
 * afterwards lets remember update the model. Attacks that return exit with status 3, and a frame
 * that moved an element away from its modelled parent exits with status 2.
 */
#include "mod_ui_fuzz_sequence.h"

#include "morvexui/ui_context.h"
#include "morvexui/ui_element.h"

#include "morvex/base_exports.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <string>

namespace morvexui::test {
namespace {

// Steps in run's main loop; each step is a frame, a mod switch or one turn.
constexpr int calls_per_sequence = 150;
// Sixteen pixels at four bytes each; Length arguments pick from 0 to this value inclusive.
constexpr uint32_t bytes_length = 64; // room for up to 4 by 4 pixels
// The index field is the low 20 bits of a handle; beside and unsound keep the bits above it as
// they are.
constexpr uint32_t index_mask = 0xFFFFFu;

// What an argument slot of an export stands for.
enum class Arg { Context, Parent, Resource, Text, Texts, Colour, Bytes, Length, Texture, Word, Small, Float };

// Register arguments in r4..r7 order, plus the number of floats written to the guest stack after
// them.
struct Shape {
    std::vector<Arg> registers;
    int stack_floats = 0;
};

bool has(std::string_view name, std::string_view part) { return name.find(part) != std::string_view::npos; }

// Matching order matters: "set_context_captures_input" must hit "captures" before "_context",
// "create_labelradio" before "create_label", which it also contains, and texture creators before
// the generic "create_". Any name that matches nothing falls back to Resource, Word, Word.
Shape shape_of(std::string_view name) {
    using enum Arg;
    // These two take no arguments.
    if (name == "morvexui_create_context" || name == "morvexui_context_root") return {};
    if (has(name, "captures")) return {{Context, Small}};
    if (has(name, "_context")) return {{Context}};
    if (has(name, "create_labelradio")) return {{Context, Parent, Texts, Small}};
    if (has(name, "create_button") || has(name, "create_label")) return {{Context, Parent, Text, Small}};
    // The slider's maximum, step and value go on the stack, as set_stack_floats writes them.
    if (has(name, "create_slider")) return {{Context, Parent, Small, Float}, 3};
    if (has(name, "create_texture_rgba32")) return {{Bytes, Small, Small}};
    if (has(name, "create_texture_image_bytes")) return {{Bytes, Length}};
    if (has(name, "destroy_texture")) return {{Texture}};
    if (has(name, "create_imageview")) return {{Context, Parent, Texture}};
    if (has(name, "set_imageview_texture")) return {{Resource, Texture}};
    if (has(name, "create_")) return {{Context, Parent}};
    if (has(name, "destroy_element")) return {{Parent, Resource}};
    // Checked after every "create_" test, so creators that take text are already matched above.
    if (name.ends_with("_text")) return {{Resource, Text}};
    if (name == "morvexui_set_nav") return {{Resource, Small, Resource}};
    if (has(name, "color")) return {{Resource, Colour}};
    return {{Resource, Word, Word}};
}

// Exports whose first handle must name an element (or the root); the style
// setters take any resource.
bool takes_an_element(std::string_view name) {
    return name.ends_with("_text") || has(name, "input_value") || has(name, "_nav") || has(name, "callback") ||
           has(name, "imageview_texture") || name == "morvexui_destroy_element";
}

// Exports that work in the open context, which a mod opens first.
bool needs_an_open_context(std::string_view name) {
    // Context and texture exports run without an open context, except close_context, which needs
    // the one it closes.
    return name == "morvexui_close_context" ||
           !(has(name, "_context") || has(name, "texture_") || name == "morvexui_destroy_texture");
}

bool makes_an_element(std::string_view name) {
    // Only creators of elements: create_context, create_texture_* and create_style are excluded.
    return has(name, "create_") && !has(name, "context") && !has(name, "texture_") && !has(name, "style");
}

// The handle `offset` slots from another, as a mod guesses one: same
// generation and kind.
uint32_t beside(uint32_t handle, int offset) {
    // The index wraps within its field: index 0 with offset -1 gives index 0xFFFFF, with the upper
    // bits unchanged.
    return (handle & ~index_mask) | ((handle + uint32_t(offset)) & index_mask);
}

} // namespace

// Guest strings and buffers are allocated once here and reused by every call in the sequence.
FuzzSequence::FuzzSequence(ModGuest& guest, uint32_t seed, Turn turn, const std::vector<std::string_view>& names,
                           std::vector<uint32_t> program_contexts, FuzzProgress& progress, std::function<void()> frame)
    : guest(guest), random(seed), turn(turn), names(names), program_contexts(std::move(program_contexts)),
      progress(progress), frame(std::move(frame)) {
    text = guest.string("Fuzz <b>text</b> & more");
    texts = guest.string_array({"One", "Two", "Three"});
    colour = guest.bytes({0x10, 0x20, 0x30, 0x40});
    bytes = guest.bytes(std::vector<uint8_t>(bytes_length, 0x7F));
    // Six long texts: for 100, 1000 and 4000 lines, one made only of newlines and one of that many
    // "word word" lines.
    if (turn == Turn::LongTexts) {
        for (size_t lines : {100, 1000, 4000}) {
            long_texts.push_back(guest.string(std::string(lines, '\n')));
            std::string words;
            for (size_t i = 0; i < lines; ++i) words += "word word\n";
            long_texts.push_back(guest.string(words));
        }
    }
    // Passed to every export as its third argument, so the exports see two distinct mods.
    mods[0].index = 0;
    mods[1].index = 1;
}

void FuzzSequence::run() {
    // Each mod creates two contexts; remember stores their ids in that mod's contexts list.
    for (size_t mod : {0, 1}) {
        current = mod;
        call("morvexui_create_context", {});
        call("morvexui_create_context", {});
    }
    // Shows mod 1's first context.
    call("morvexui_show_context", {mods[1].contexts[0]});
    // A frame one step in 8; otherwise a mod switch one time in 12; otherwise a turn.
    for (int i = 0; i < calls_per_sequence; ++i) {
        if (chance(8)) {
            draw_and_check();
        } else if (chance(12)) {
            switch_mods();
        } else {
            take_turn();
        }
    }
    // A final frame checks the model against whatever the last calls left.
    draw_and_check();
}

void FuzzSequence::take_turn() {
    switch (turn) {
    case Turn::Sound: sound_call(); return;
    // Each special turn takes its special action one time in its number and a sound call
    // otherwise.
    case Turn::UnsoundArguments: chance(10) ? unsound_call() : sound_call(); return;
    case Turn::WidgetParts: chance(10) ? attack_a_part() : sound_call(); return;
    case Turn::OtherContexts: chance(10) ? attack_another_context() : sound_call(); return;
    case Turn::TextOfTheDying: chance(6) ? text_of_the_dying() : sound_call(); return;
    case Turn::LongTexts: chance(25) ? long_text() : sound_call(); return;
    }
}

// A mod closes what it opened before another mod's code runs on the thread.
void FuzzSequence::switch_mods() {
    // Closing first keeps the invariant that any open context belongs to the current mod; the next
    // mod opens its own through prepare_context.
    if (opened != none) call("morvexui_close_context", {opened});
    current = 1 - current;
}

void FuzzSequence::sound_call() {
    // sound_arguments fails only for destroy_element with no recorded child and destroy_texture
    // with no texture, so the loop ends once any other name is drawn. prepare_context may already
    // have opened a context before a retry.
    for (;;) {
        const std::string_view name = names[pick(names.size())];
        prepare_context(name);
        std::vector<uint32_t> args;
        if (!sound_arguments(name, args)) continue;
        set_stack_floats(name);
        call(name, args);
        return;
    }
}

void FuzzSequence::unsound_call() {
    const std::string_view name = names[pick(names.size())];
    prepare_context(name);
    std::vector<uint32_t> args;
    bool sound = sound_arguments(name, args);
    // Without sound arguments, the slots start as zeros of the right count, and because sound is
    // false every one is replaced below.
    if (!sound) args.assign(shape_of(name).registers.size(), 0);
    for (uint32_t& arg : args) {
        // Otherwise each argument is replaced one time in three; a single replacement makes a
        // refusal acceptable.
        if (!sound || chance(3)) {
            arg = unsound();
            sound = false;
        }
    }
    set_stack_floats(name);
    call(name, args, sound ? Expected::Finish : Expected::FinishOrRefusal);
}

void FuzzSequence::attack_a_part() {
    prepare_context("morvexui_create_labelradio");
    // Makes a widget with parts only when none is recorded for the open context: a radio of 1 to 3
    // options, or a slider with its float register set to 0.
    if (mods[current].parts[opened].empty()) {
        if (chance(2)) {
            call("morvexui_create_labelradio", {opened, sound_parent(), texts, uint32_t(1 + pick(3))});
        } else {
            set_stack_floats("morvexui_create_slider");
            call("morvexui_create_slider", {opened, sound_parent(), uint32_t(pick(4)), 0});
        }
    }
    const std::vector<Part>& parts = mods[current].parts[opened];
    // The widget may have had no children, leaving nothing to attack.
    if (parts.empty()) return;
    const Part* part = &parts[pick(parts.size())];
    // Guessed from the widget's handle: a radio's options follow it, a
    // slider's parts come before it.
    const int offset = int(pick(7)) - 4;
    const uint32_t guess = beside(part->widget, offset >= 0 ? offset + 1 : offset);
    // The guess is used only if it is a recorded part of the same widget; otherwise the randomly
    // picked part stays.
    for (const Part& other : parts) {
        if (other.handle == guess && other.widget == part->widget) part = &other;
    }
    std::vector<std::string_view> pool;
    std::vector<uint32_t> args;
    // The attacks are: destroy the part from its parent, use it as the parent in a destroy, use it
    // as a nav target, pass it to the setters that take any resource, pass it to the element-only
    // exports, or create an element under it.
    switch (pick(6)) {
    case 0: call("morvexui_destroy_element", {part->parent, part->handle}, Expected::PartRefusal); return;
    case 1: call("morvexui_destroy_element", {part->handle, sound_resource(true)}, Expected::PartRefusal); return;
    case 2:
        call("morvexui_set_nav", {sound_resource(true), uint32_t(pick(4)), part->handle}, Expected::PartRefusal);
        return;
    case 3:
        std::copy_if(names.begin(), names.end(), std::back_inserter(pool), [](std::string_view name) {
            const std::vector<Arg> registers = shape_of(name).registers;
            return !registers.empty() && registers[0] == Arg::Resource && !takes_an_element(name);
        });
        break;
    case 4:
        std::copy_if(names.begin(), names.end(), std::back_inserter(pool), [](std::string_view name) {
            return takes_an_element(name) && name != "morvexui_destroy_element";
        });
        break;
    default: std::copy_if(names.begin(), names.end(), std::back_inserter(pool), makes_an_element); break;
    }
    const std::string_view name = pool[pick(pool.size())];
    sound_arguments(name, args);
    // Element creators take the parent in slot 1 after the context; every other export takes the
    // handle first.
    args[makes_an_element(name) ? 1 : 0] = part->handle;
    set_stack_floats(name);
    call(name, args, Expected::PartRefusal);
}

void FuzzSequence::attack_another_context() {
    // Targets are the other mod's contexts, the program's live and destroyed contexts, and a
    // guessed neighbour id.
    std::vector<uint32_t> targets = mods[1 - current].contexts;
    targets.insert(targets.end(), program_contexts.begin(), program_contexts.end());
    // The id just before the mod's first, as a mod guesses the program's.
    targets.push_back(beside(mods[current].contexts[0], -1));
    // Drops any target the current mod owns, since the guessed neighbour may be one of its own.
    std::erase_if(targets, [&](uint32_t target) {
        return std::find(mods[current].contexts.begin(), mods[current].contexts.end(), target) !=
               mods[current].contexts.end();
    });
    const uint32_t target = any_of(targets);
    const std::string_view with_one_open[] = {"morvexui_close_context", "morvexui_create_element",
                                              "morvexui_create_style", "morvexui_create_label",
                                              "morvexui_create_imageview"};
    const std::string_view without[] = {"morvexui_open_context", "morvexui_show_context", "morvexui_hide_context",
                                        "morvexui_set_context_captures_input", "morvexui_set_context_captures_mouse"};
    const std::string_view name =
        chance(2) ? with_one_open[pick(std::size(with_one_open))] : without[pick(std::size(without))];
    // These exports get the same context preparation as in a sound call, so only the target
    // argument is wrong.
    if (name == "morvexui_open_context" || has(name, "create_") || name == "morvexui_close_context") {
        prepare_context(name);
    }
    std::vector<uint32_t> args;
    sound_arguments(name, args);
    // The context slot is first in each of these exports.
    args[0] = target;
    call(name, args, Expected::ContextRefusal);
}

// Text set on an element that dies before the frame, then elements made at
// once (one of them likely where the dead one lay) with children of their own.
void FuzzSequence::text_of_the_dying() {
    prepare_context("morvexui_create_label");
    uint32_t parent = sound_parent();
    // sound_parent returns none one time in ten; the root is used instead so the element can be
    // destroyed from a parent.
    if (parent == none) parent = root;
    uint32_t dying = 0;
    switch (pick(3)) {
    case 0: dying = call("morvexui_create_label", {opened, parent, text, uint32_t(pick(4))}); break;
    case 1: dying = call("morvexui_create_button", {opened, parent, text, uint32_t(pick(3))}); break;
    default: dying = call("morvexui_create_labelradio", {opened, parent, texts, 3}); break;
    }
    // Half the time the text is set just before the element dies.
    if (chance(2)) call("morvexui_set_text", {dying, text});
    call("morvexui_destroy_element", {parent, dying});
    // One to three containers, each with a child, are made right after the destroy, while the
    // freed slot is likely reused.
    for (size_t i = 0, count = 1 + pick(3); i < count; ++i) {
        const uint32_t container = call("morvexui_create_element", {opened, parent});
        call("morvexui_create_element", {opened, container});
    }
    if (chance(2)) draw_and_check();
}

void FuzzSequence::long_text() {
    prepare_context("morvexui_set_text");
    std::vector<uint32_t> holders;
    // Holders are buttons and labels, the only elements recorded as not taking children.
    for (const Made& made : live_now()) {
        if (made.element && !made.takes_children) holders.push_back(made.handle);
    }
    const uint32_t target =
        holders.empty() ? call("morvexui_create_label", {opened, sound_parent(), text, 1}) : any_of(holders);
    call("morvexui_set_text", {target, any_of(long_texts)});
    if (chance(2)) draw_and_check();
}

// Frames run on the present thread in the program, never beside an open
// context of their own thread.
void FuzzSequence::draw_and_check() {
    // The current context is closed so the frame runs without one, and reopened afterwards.
    const ContextId previous = try_close_current_context();
    // Tells the parent process that a refusal came from the frame or its check, not from the call
    // under way.
    progress.checking = true;
    frame();
    for (Mod& mod : mods) {
        // Contexts are opened directly rather than through call, so neither progress nor the model
        // changes here.
        for (const auto& [context, made] : mod.live) {
            if (made.empty()) continue;
            ContextId{context}.open();
            check_parents(ContextId{context}, made);
            ContextId{context}.close();
        }
    }
    progress.checking = false;
    if (previous != no_context) previous.open();
}

void FuzzSequence::check_parents(ContextId context, const std::vector<Made>& made) {
    for (const Made& m : made) {
        if (!m.element || m.parent == none) continue;
        Element* child = ResourceId{m.handle}.as_element();
        Element* parent = m.parent == root ? context.get_root_element() : ResourceId{m.parent}.as_element();
        // Both the UI element and its toolkit element must still hang under the recorded parent.
        if (child->get_parent() != parent || child->get_toolkit_element()->parent() != parent->get_toolkit_element()) {
            std::printf("element %08x made under %08x no longer hangs under it\n", m.handle, m.parent);
            std::fflush(stdout);
            // _Exit ends at once, without destructors or exit handlers; the parent reads status 2.
            std::_Exit(2);
        }
    }
}

uint32_t FuzzSequence::call(std::string_view name, const std::vector<uint32_t>& args, Expected expected) {
    progress.call = uint32_t(std::find(names.begin(), names.end(), name) - names.begin());
    progress.expected = expected;
    morvex_context& registers = guest.ctx();
    // At most four arguments, since every shape has four or fewer register slots; each is
    // sign-extended to 64 bits, and the result comes back in r2.
    uint64_t* in_order[] = {&registers.r4, &registers.r5, &registers.r6, &registers.r7};
    for (size_t i = 0; i < args.size(); ++i) *in_order[i] = morvex::sign_extend_32(args[i]);
    morvex::overlays::get_ext_base_export(std::string(name).c_str())(guest.rdram(), &registers, mods[current].index);
    // A refusal ends the process inside the export, so reaching this point after an attack means
    // the attack was not refused.
    if (expected == Expected::PartRefusal || expected == Expected::ContextRefusal) {
        std::printf("%.*s reached what its mod did not make, and returned\n", int(name.size()), name.data());
        std::fflush(stdout);
        std::_Exit(3);
    }
    // Counted before remember, so the parent sees every call that returned.
    ++progress.finished;
    const uint32_t result = uint32_t(registers.r2);
    remember(name, args, result);
    return result;
}

void FuzzSequence::prepare_context(std::string_view name) {
    // Only one context may be open, so opening another first closes the current one; other exports
    // that need a context open one of the current mod's contexts at random.
    if (name == "morvexui_open_context" && opened != none) {
        call("morvexui_close_context", {opened});
    } else if (name != "morvexui_open_context" && needs_an_open_context(name) && opened == none) {
        call("morvexui_open_context", {any_of(mods[current].contexts)});
    }
}

void FuzzSequence::remember(std::string_view name, const std::vector<uint32_t>& args, uint32_t result) {
    Mod& mod = mods[current];
    // Model updates are keyed by export name; several may apply to one call.
    if (name == "morvexui_open_context") opened = args[0];
    if (name == "morvexui_close_context") opened = none;
    if (name == "morvexui_create_context") mod.contexts.push_back(result);
    if (has(name, "create_texture")) mod.textures.push_back(result);
    if (name == "morvexui_destroy_texture") std::erase(mod.textures, args[0]);
    if (name == "morvexui_destroy_element") forget(args[1]);
    // Styles are recorded as non-elements with no parent, so sound_resource offers them only when
    // elements are not required.
    if (name == "morvexui_create_style") live_now().push_back({result, none, false, false});
    if (makes_an_element(name)) {
        // Buttons and labels hold text and are recorded as taking no children.
        const bool holds_text = name == "morvexui_create_button" || name == "morvexui_create_label";
        // made_parent records none when the parent argument was not an element that takes
        // children.
        live_now().push_back({result, made_parent(args[1]), true, !holds_text});
        if (name == "morvexui_create_labelradio" || name == "morvexui_create_slider") remember_parts(result);
    }
}

// Everything under a new widget is a part of it.
void FuzzSequence::remember_parts(uint32_t widget) {
    // Walks depth first, recording for each descendant its own parent and the widget, under the
    // open context.
    std::vector<Part>& parts = mods[current].parts[opened];
    const std::function<void(Element*)> walk = [&](Element* element) {
        for (Element* child : element->get_children()) {
            parts.push_back({child->get_resource_id().slot_id, element->get_resource_id().slot_id, widget});
            walk(child);
        }
    };
    walk(ResourceId{widget}.as_element());
}

// A destroyed element, its parts and everything made under it.
void FuzzSequence::forget(uint32_t handle) {
    // Removes the entry and its widget's parts, then recursively removes every entry whose
    // recorded parent is the handle, so a whole subtree goes at once.
    std::vector<Made>& made = live_now();
    std::erase_if(made, [&](const Made& m) { return m.handle == handle; });
    std::erase_if(mods[current].parts[opened], [&](const Part& part) { return part.widget == handle; });
    std::vector<uint32_t> children;
    for (const Made& m : made) {
        if (m.parent == handle) children.push_back(m.handle);
    }
    for (uint32_t child : children) forget(child);
}

bool FuzzSequence::sound_arguments(std::string_view name, std::vector<uint32_t>& args) {
    Mod& mod = mods[current];
    // Picks a recorded child and passes its recorded parent with it, as destroy_element takes
    // both.
    if (name == "morvexui_destroy_element") {
        std::vector<const Made*> children;
        for (const Made& made : live_now()) {
            if (made.parent != none) children.push_back(&made);
        }
        if (children.empty()) return false;
        const Made* child = children[pick(children.size())];
        args = {child->parent, child->handle};
        return true;
    }
    if (name == "morvexui_destroy_texture") {
        if (mod.textures.empty()) return false;
        args = {any_of(mod.textures)};
        return true;
    }
    const Shape shape = shape_of(name);
    for (size_t i = 0; i < shape.registers.size(); ++i) {
        switch (shape.registers[i]) {
        // The open context if there is one, otherwise any of the mod's own contexts.
        case Arg::Context: args.push_back(opened != none ? opened : any_of(mod.contexts)); break;
        case Arg::Parent: args.push_back(sound_parent()); break;
        // Only the first resource slot of an export that does not need an element may be any
        // resource; later slots, such as set_nav's target, must be elements.
        case Arg::Resource: args.push_back(sound_resource(i > 0 || takes_an_element(name))); break;
        case Arg::Text: args.push_back(text); break;
        case Arg::Texts: args.push_back(texts); break;
        case Arg::Colour: args.push_back(colour); break;
        case Arg::Bytes: args.push_back(bytes); break;
        case Arg::Length: args.push_back(uint32_t(pick(bytes_length + 1))); break;
        // 0 when the mod has no textures.
        case Arg::Texture: args.push_back(mod.textures.empty() ? 0 : any_of(mod.textures)); break;
        case Arg::Word: args.push_back(uint32_t(random())); break;
        case Arg::Small: args.push_back(uint32_t(pick(4))); break;
        case Arg::Float: args.push_back(sound_float()); break;
        }
    }
    return true;
}

// None, the root, or an element of the open context that keeps children.
uint32_t FuzzSequence::sound_parent() {
    // none one time in ten; otherwise the root whenever no container exists, and one time in three
    // even when one does.
    if (chance(10)) return none;
    std::vector<uint32_t> containers;
    for (const Made& made : live_now()) {
        if (made.takes_children) containers.push_back(made.handle);
    }
    return containers.empty() || chance(3) ? root : any_of(containers);
}

uint32_t FuzzSequence::sound_resource(bool element_only) {
    std::vector<uint32_t> pool;
    for (const Made& made : live_now()) {
        if (made.element || !element_only) pool.push_back(made.handle);
    }
    // The root one time in five, or whenever the pool is empty.
    return pool.empty() || chance(5) ? root : any_of(pool);
}

// The parent an element was made under, as far as it keeps children.
uint32_t FuzzSequence::made_parent(uint32_t parent) {
    // Maps a creation's parent argument to what the model records: the root, a live container, or
    // none.
    if (parent == root) return root;
    for (const Made& made : live_now()) {
        if (made.handle == parent && made.takes_children) return parent;
    }
    return none;
}

// A handle gone wrong (kind bits, generation, index), a reserved value, or
// an address outside the memory a mod owns.
uint32_t FuzzSequence::unsound() {
    const std::vector<Made>& made = live_now();
    // The base is one of the mod's contexts when nothing is live, and one time in three otherwise.
    const uint32_t handle = made.empty() || chance(3) ? any_of(mods[current].contexts) : made[pick(made.size())].handle;
    switch (pick(10)) {
    case 0:
    case 1:
    // Clears the bits of resource_kind_mask and sets the top two bits to one of four values.
    case 2: return (handle & ~resource_kind_mask) | uint32_t(pick(4)) << 30;
    // Adds one just above the index field, changing the bits over it while keeping the index.
    case 3: return handle + (1u << 20);
    // Keeps the bits over the index field and draws a random index.
    case 4: return (handle & ~index_mask) | uint32_t(pick(index_mask + 1));
    case 5: return none;
    case 6: return root;
    case 7: return 0;
    case 8: return chance(2) ? 0x9FFFFFFEu : 0x00001000u;
    default: return uint32_t(random());
    }
}

// The slider's maximum, step and value, on the guest stack.
void FuzzSequence::set_stack_floats(std::string_view name) {
    // Under the MIPS o32 convention, the first 16 bytes above the stack pointer are reserved for
    // the four register arguments, so stack arguments begin at offset 0x10.
    const uint32_t stack = uint32_t(guest.ctx().r29) + 0x10;
    for (int i = 0; i < shape_of(name).stack_floats; ++i) guest.memory.set_u32(stack + 4 * uint32_t(i), sound_float());
}

// Any float is sound where a float is asked for; these reach the edges.
uint32_t FuzzSequence::sound_float() {
    // Includes NaN, infinity and a large value, passed as raw bits through bit_cast.
    const float values[] = {
        0.0f, 1.5f, -3.0f, 1e9f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
    return std::bit_cast<uint32_t>(values[pick(std::size(values))]);
}

} // namespace morvexui::test
