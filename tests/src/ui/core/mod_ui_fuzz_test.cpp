// The mod UI exports driven the way a broken or hostile mod might: random
// sequences of calls whose handles, kinds, generations, guest addresses and
// values are mostly sound and sometimes not, with frames drawn in between.
// Each sequence runs in a child process, which must either finish or end at its
// first refusal through the one exit every misuse takes ("Fatal error in mod -
// ..." and the exit line with status 1); a crash, a hang or a sanitizer report
// fails the case. CI runs this under the address and undefined-behaviour
// sanitizers.
#include "mod_guest.h"
#include "ui_api_tables.h"
#include "ui_fixture.h"

#include "morvexui/ui_state.h"

#include "morvex/base_exports.h"

#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace morvexui::test {
namespace {

constexpr uint32_t none = no_resource.slot_id;
constexpr uint32_t root = root_element_id.slot_id;
constexpr int sequences = 400;
constexpr int calls_per_sequence = 150;
constexpr uint32_t bytes_length = 64; // room for up to 4 by 4 pixels

// What an argument slot of an export stands for.
enum class Arg { Context, Parent, Resource, Text, Texts, Colour, Bytes, Length, Texture, Word, Small, Float };

struct Shape {
    std::vector<Arg> registers;
    int stack_floats = 0;
};

bool has(std::string_view name, std::string_view part) { return name.find(part) != std::string_view::npos; }

Shape shape_of(std::string_view name) {
    using enum Arg;
    if (name == "morvexui_create_context" || name == "morvexui_context_root") return {};
    if (has(name, "captures")) return {{Context, Small}};
    if (has(name, "_context")) return {{Context}};
    if (has(name, "create_labelradio")) return {{Context, Parent, Texts, Small}};
    if (has(name, "create_button") || has(name, "create_label")) return {{Context, Parent, Text, Small}};
    if (has(name, "create_slider")) return {{Context, Parent, Small, Float}, 3};
    if (has(name, "create_texture_rgba32")) return {{Bytes, Small, Small}};
    if (has(name, "create_texture_image_bytes")) return {{Bytes, Length}};
    if (has(name, "destroy_texture")) return {{Texture}};
    if (has(name, "create_imageview")) return {{Context, Parent, Texture}};
    if (has(name, "set_imageview_texture")) return {{Resource, Texture}};
    if (has(name, "create_")) return {{Context, Parent}};
    if (has(name, "destroy_element")) return {{Parent, Resource}};
    if (name.ends_with("_text")) return {{Resource, Text}};
    if (name == "morvexui_set_nav") return {{Resource, Small, Resource}};
    if (has(name, "color")) return {{Resource, Colour}};
    return {{Resource, Word, Word}};
}

// Every UI export by name, in registration order.
std::vector<std::string_view> export_names() {
    std::vector<std::string_view> names;
    for (auto table : {context_exports(), style_exports_before_text(), set_text_export(), style_exports_after_text(),
                       element_exports()}) {
        for (const UiExport& entry : table) names.push_back(entry.name);
    }
    for (const char* name : {"morvexui_create_texture_rgba32", "morvexui_create_texture_image_bytes",
                             "morvexui_destroy_texture", "morvexui_create_imageview",
                             "morvexui_set_imageview_texture"}) {
        names.push_back(name);
    }
    return names;
}

// One random sequence, run in the child. Most arguments are sound (a live
// handle of the open context, an element's real parent, strings, colours and
// bytes in guest memory), so a sequence goes deep before one is not.
class Sequence {
public:
    Sequence(ModGuest& mod, uint32_t seed, std::function<void()> draw) : mod(mod), random(seed), frame(std::move(draw)) {
        text = mod.string("Fuzz <b>text</b> & more");
        texts = mod.string_array({"One", "Two", "Three"});
        colour = mod.bytes({0x10, 0x20, 0x30, 0x40});
        bytes = mod.bytes(std::vector<uint8_t>(bytes_length, 0x7F));
    }

    void run(const std::vector<std::string_view>& names) {
        contexts.push_back(mod.call("morvexui_create_context"));
        contexts.push_back(mod.call("morvexui_create_context"));
        mod.call("morvexui_show_context", {contexts[0]});
        for (int i = 0; i < calls_per_sequence; ++i) {
            if (chance(8)) {
                draw_a_frame();
                continue;
            }
            const std::string_view name = names[pick(names.size())];
            // A mod keeps a context open around its calls and never opens a second.
            if (name == "morvexui_open_context" && opened != none) call("morvexui_close_context", {opened});
            if (name != "morvexui_open_context" && opened == none) call("morvexui_open_context", {any_of(contexts)});
            call(name, arguments(name));
        }
    }

private:
    // What the sequence made in a context, and where.
    struct Made {
        uint32_t handle;
        uint32_t parent; // none for a style or an element made without one
        bool container;  // a plain element, which keeps the children made under it
    };

    // Frames run on the present thread in the program, never beside an open
    // context of their own thread.
    void draw_a_frame() {
        const ContextId previous = try_close_current_context();
        frame();
        if (previous != no_context) previous.open();
    }

    std::vector<uint32_t> arguments(std::string_view name) {
        std::vector<uint32_t> args;
        const Shape shape = shape_of(name);
        for (Arg arg : shape.registers) args.push_back(chance(40) ? unsound() : sound(arg));
        if (name == "morvexui_destroy_element") {
            // A child with its own parent, when there is one.
            std::vector<Made> children;
            for (const Made& made : live[opened]) {
                if (made.parent != none) children.push_back(made);
            }
            if (!children.empty() && !chance(40)) {
                const Made& child = children[pick(children.size())];
                args = {child.parent, child.handle};
            }
        }
        const uint32_t stack = uint32_t(mod.ctx().r29) + 0x10;
        for (int i = 0; i < shape.stack_floats; ++i) mod.memory.set_u32(stack + 4 * uint32_t(i), sound(Arg::Float));
        return args;
    }

    void call(std::string_view name, const std::vector<uint32_t>& args) {
        morvex_context& registers = mod.ctx();
        uint64_t* in_order[] = {&registers.r4, &registers.r5, &registers.r6, &registers.r7};
        for (size_t i = 0; i < args.size(); ++i) *in_order[i] = morvex::sign_extend_32(args[i]);
        mod.call_as_is(std::string(name).c_str());
        const uint32_t result = uint32_t(registers.r2);
        if (name == "morvexui_open_context") opened = args[0];
        if (name == "morvexui_close_context") opened = none;
        if (name == "morvexui_create_context") contexts.push_back(result);
        if (has(name, "create_texture")) textures.push_back(result);
        if (name == "morvexui_destroy_texture") std::erase(textures, args[0]);
        if (name == "morvexui_destroy_element") forget(args[1]);
        if (name == "morvexui_create_style") live[opened].push_back({result, none, false});
        if (has(name, "create_") && !has(name, "context") && !has(name, "texture") && !has(name, "style")) {
            live[opened].push_back({result, args[1], name == "morvexui_create_element"});
        }
    }

    // A destroyed element and everything made under it.
    void forget(uint32_t handle) {
        std::vector<Made>& made = live[opened];
        std::erase_if(made, [&](const Made& m) { return m.handle == handle; });
        std::vector<uint32_t> children;
        for (const Made& m : made) {
            if (m.parent == handle) children.push_back(m.handle);
        }
        for (uint32_t child : children) forget(child);
    }

    uint32_t sound(Arg arg) {
        switch (arg) {
        case Arg::Context: return opened != none ? opened : any_of(contexts);
        case Arg::Parent: {
            std::vector<uint32_t> containers;
            for (const Made& made : live[opened]) {
                if (made.container) containers.push_back(made.handle);
            }
            return chance(10) ? none : containers.empty() || chance(3) ? root : containers[pick(containers.size())];
        }
        case Arg::Resource: {
            const std::vector<Made>& made = live[opened];
            return made.empty() || chance(5) ? root : made[pick(made.size())].handle;
        }
        case Arg::Text: return text;
        case Arg::Texts: return texts;
        case Arg::Colour: return colour;
        case Arg::Bytes: return bytes;
        case Arg::Length: return uint32_t(pick(bytes_length + 1));
        case Arg::Texture: return textures.empty() ? 0 : any_of(textures);
        case Arg::Word: return uint32_t(random());
        case Arg::Small: return uint32_t(pick(4));
        case Arg::Float: {
            const float values[] = {0.0f, 1.5f, -3.0f, 1e9f, std::numeric_limits<float>::quiet_NaN(),
                                    std::numeric_limits<float>::infinity()};
            return std::bit_cast<uint32_t>(values[pick(std::size(values))]);
        }
        }
        return 0;
    }

    // A handle gone wrong (kind bits, generation, index), a reserved value, or
    // an address outside the memory a mod owns.
    uint32_t unsound() {
        const std::vector<Made>& made = live[opened];
        const uint32_t handle = made.empty() || chance(3) ? any_of(contexts) : made[pick(made.size())].handle;
        switch (pick(10)) {
        case 0:
        case 1:
        case 2: return (handle & ~resource_kind_mask) | uint32_t(pick(4)) << 30;
        case 3: return handle + (1u << 20);
        case 4: return (handle & ~0xFFFFFu) | uint32_t(pick(0x100000));
        case 5: return none;
        case 6: return root;
        case 7: return 0;
        case 8: return chance(2) ? 0x9FFFFFFEu : 0x00001000u;
        default: return uint32_t(random());
        }
    }

    uint32_t any_of(const std::vector<uint32_t>& pool) { return pool[pick(pool.size())]; }
    size_t pick(size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(random); }
    bool chance(int one_in) { return pick(size_t(one_in)) == 0; }

    ModGuest& mod;
    std::mt19937 random;
    std::function<void()> frame;
    uint32_t text = 0;
    uint32_t texts = 0;
    uint32_t colour = 0;
    uint32_t bytes = 0;
    uint32_t opened = none;
    std::vector<uint32_t> contexts;
    std::map<uint32_t, std::vector<Made>> live; // by context
    std::vector<uint32_t> textures;
};

bool finished_or_refused(int status) {
    return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1);
}

class ModUiFuzz : public UiTest {
protected:
    ModGuest mod;
};

TEST_F(ModUiFuzz, RandomCallsFinishOrEndInTheirRefusal) {
    // Each child starts from this process's state as forked.
    GTEST_FLAG_SET(death_test_style, "fast");
    const std::vector<std::string_view> names = export_names();
    ASSERT_EQ(names.size(), 103u);
    for (uint32_t seed = 1; seed <= sequences; ++seed) {
        EXPECT_EXIT(
            {
                dup2(2, 1);
                Sequence(mod, seed, [this] { frame(); }).run(names);
                std::fputs("fuzz sequence finished\n", stderr);
                std::fflush(stderr);
                std::_Exit(0);
            },
            finished_or_refused, "fuzz sequence finished|Fatal error in mod - .*Exiting with exit status '1'")
            << "seed " << seed;
    }
}

} // namespace
} // namespace morvexui::test
