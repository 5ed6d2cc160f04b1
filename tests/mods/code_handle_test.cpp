// Mod code handles and native libraries, with libraries built by g++ for this
// machine.

#include <gtest/gtest.h>

#include <unistd.h>

#include <sstream>

#include "N64Morvex/live_recompiler_init.h"
#include "N64Morvex/recompiler.h"
#include "morvex_mods/mod_code.h"
#include "morvex_mods/mod_context.h"
#include "morvex_test/guest_memory.h"
#include "morvex_test/temp_folder.h"
#include "native_library_build.h"

namespace morvex::mods {
namespace {

// A pre-built mod library's functions, after its variables.
const char* const library_functions = R"(
extern "C" {
void mod_func_0(uint8_t*, morvex_context* ctx) { ctx->r2 = 10; }
void named_fn(uint8_t*, morvex_context* ctx) { ctx->r2 = 11; }
}
)";

// Two sections, an unnamed function and a named one, two imports, and calls:
// one into the game that does not resolve, one raising an event and one to an
// import, which are not the library's to bind.
N64Morvex::Context library_context() {
    N64Morvex::Context context;
    context.sections.resize(2);
    context.functions.resize(2);
    context.functions[1].name = "named_fn";
    context.add_dependency("*");
    context.add_import_symbol("a", 0);
    context.add_import_symbol("b", 0);
    auto call = [](uint16_t section, uint32_t offset) {
        N64Morvex::Reloc reloc;
        reloc.type = N64Morvex::R_MIPS_26;
        reloc.reference_symbol = true;
        reloc.target_section = section;
        reloc.target_section_offset = offset;
        return reloc;
    };
    context.sections[0].relocs = {call(N64Morvex::EVENT_SECTION_INDEX, 0), call(N64Morvex::IMPORT_SECTION_INDEX, 0),
                                  call(10, 0x1F0)};
    return context;
}

void stand_in(uint8_t*, morvex_context*) {}
morvex_func_t* stand_in_lookup(int32_t) { return stand_in; }

class CodeHandleTest : public testing::Test {
protected:
    // By default its variables fit the symbol file above.
    std::filesystem::path library(const std::string& name, const std::string& slots = test::mod_library_slots(2, 2)) {
        const std::filesystem::path path = folder_ / (name + ".so");
        EXPECT_EQ(test::build_shared_library(slots + library_functions, path), "");
        return path;
    }

    template <typename T>
    static T read(const DynamicLibrary& library, const char* name) {
        return *static_cast<const T*>(library.get_symbol(name));
    }

    test::TempFolder folder_;
    N64Morvex::Context context_ = library_context();
};

TEST_F(CodeHandleTest, APreBuiltLibraryIsBoundThroughItsVariables) {
    const std::filesystem::path path = library("full");
    ModCodeHandleInputs inputs = runtime_code_inputs(5);
    inputs.get_function = stand_in_lookup;
    DynamicLibraryCodeHandle handle(path, context_, inputs);
    ASSERT_TRUE(handle.good());
    EXPECT_EQ(handle.get_api_version(), 1u);
    EXPECT_EQ(handle.get_base_event_index(), 5u);

    // The same library opened again shows what the handle wrote into it.
    DynamicLibrary view(path);
    EXPECT_EQ(read<void*>(view, "get_function"), reinterpret_cast<void*>(stand_in_lookup));
    EXPECT_EQ(read<const int32_t*>(view, "reference_section_addresses"), inputs.reference_section_addresses);
    EXPECT_EQ(std::get<morvex_func_t*>(handle.get_function_handle(0)),
              reinterpret_cast<morvex_func_t*>(view.get_symbol("mod_func_0")));
    handle.set_imported_function(1, stand_in);
    handle.set_local_section_address(1, int32_t(0x81000000u));
    EXPECT_EQ(static_cast<morvex_func_t* const*>(view.get_symbol("imported_funcs"))[1], stand_in);
    EXPECT_EQ(static_cast<const int32_t*>(view.get_symbol("section_addresses"))[1], int32_t(0x81000000u));

    // Events and imports are not bound here; the game call does not resolve.
    std::string detail;
    EXPECT_EQ(handle.populate_reference_symbols(context_, detail), CodeModLoadError::MissingReferenceSymbol);
    EXPECT_EQ(detail, "section: a func offset: 0x1f0");
}

TEST_F(CodeHandleTest, AnIncompleteLibraryIsJudgedWholeAndLeftUntouched) {
    struct Case {
        const char* name;
        std::string slots;
    };
    const Case cases[] = {
        {"no_break", test::mod_library_slots(2, 2, "do_break")},
        {"short", test::mod_library_slots(1, 2)}, // two imports in the symbol file
    };
    for (const Case& c : cases) {
        const std::filesystem::path path = library(c.name, c.slots);
        DynamicLibraryCodeHandle handle(path, context_, runtime_code_inputs(5));
        EXPECT_FALSE(handle.good()) << c.name;
        DynamicLibrary view(path);
        EXPECT_EQ(read<uint32_t>(view, "base_event_index"), 0u) << c.name;
        EXPECT_EQ(read<void*>(view, "switch_error"), nullptr) << c.name;
    }
    // A library printed before the host's stops for running off an end and
    // nesting too deep declares neither slot, and its code calls neither.
    for (const char* older : {"ran_off_end", "check_host_stack"}) {
        DynamicLibraryCodeHandle handle(library(older, test::mod_library_slots(2, 2, older)), context_,
                                        runtime_code_inputs(5));
        EXPECT_TRUE(handle.good()) << older;
    }
    // A function of the symbol file the library lacks.
    context_.functions[1].name = "absent_fn";
    EXPECT_FALSE(DynamicLibraryCodeHandle(library("full"), context_, runtime_code_inputs(0)).good());
}

// A library the C back end printed, as a mod tool builds one: "nests" calls
// itself without end, and "runs_off", the section's last function, has no
// return. What stops them is the host's, reached through the slots the
// library declares.
const char* const printed_library_prelude = R"(
#define MORVEX_FUNC
#define ADD32(a, b) ((uint64_t)(int64_t)(int32_t)((uint32_t)(a) + (uint32_t)(b)))
extern "C" {
void nests(uint8_t* rdram, morvex_context* ctx);
void runs_off(uint8_t* rdram, morvex_context* ctx);
)";

N64Morvex::Context printed_context() {
    // jal nests; nop | addiu $2,$0,1
    const std::pair<const char*, std::vector<uint32_t>> functions[] = {{"nests", {0x0C100000u, 0}},
                                                                       {"runs_off", {0x24020001u}}};
    N64Morvex::Context context;
    N64Morvex::Section section;
    section.ram_addr = 0x80400000u;
    context.section_functions.emplace_back();
    for (const auto& [name, instructions] : functions) {
        N64Morvex::Function function;
        function.name = name;
        function.vram = section.ram_addr + section.size;
        function.rom_addr = section.size;
        for (uint32_t instruction : instructions) {
            // Image byte order: big-endian.
            for (int shift = 24; shift >= 0; shift -= 8) context.rom.push_back(uint8_t(instruction >> shift));
            function.words.push_back(__builtin_bswap32(instruction));
            section.size += 4;
        }
        context.functions_by_vram[function.vram].push_back(context.functions.size());
        context.section_functions[0].push_back(context.functions.size());
        context.functions.push_back(std::move(function));
    }
    context.sections.push_back(section);
    return context;
}

TEST(PrintedLibrary, StopsThroughTheHostsSlots) {
    // The stops end the process through exit(), which in a forked copy would
    // run the static destructors of other tests' folders and remove them.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    N64Morvex::live_recompiler_init();
    const N64Morvex::Context context = printed_context();
    std::ostringstream text;
    for (size_t i = 0; i < context.functions.size(); i++) {
        testing::internal::CaptureStdout();
        const bool printed = N64Morvex::recompile_function(context, i, text, {}, true);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(printed) << context.functions[i].name;
    }
    test::TempFolder folder;
    const std::filesystem::path path = folder / "printed.so";
    const std::string source = test::mod_library_slots(1, 1) + printed_library_prelude + text.str() + "}\n";
    ASSERT_EQ(test::build_shared_library(source, path), "") << source;
    DynamicLibraryCodeHandle handle(path, context, runtime_code_inputs(0));
    ASSERT_TRUE(handle.good());

    struct Case {
        size_t function;
        const char* line;
    };
    const Case cases[] = {
        {0, "^Calls nested too deep for the host stack on entering nests\n$"},
        {1, "^Ran off the end of runs_off at original vram 0x8040000C\n$"},
    };
    for (const Case& c : cases) {
        morvex_func_t* function = std::get<morvex_func_t*>(handle.get_function_handle(c.function));
        test::Rdram rdram;
        std::unique_ptr<morvex_context> ctx = test::make_context();
        // The line goes to standard output, which death tests do not read.
        EXPECT_EXIT((dup2(STDERR_FILENO, STDOUT_FILENO), function(rdram.base(), ctx.get())), testing::ExitedWithCode(1),
                    c.line);
    }
}

TEST(ApiVersion, OnlyVersionOneIsSupported) {
    struct Case {
        uint32_t version;
        CodeModLoadError result;
        const char* detail;
    };
    const Case cases[] = {
        {1, CodeModLoadError::Good, "kept"},
        {0xFFFFFFFFu, CodeModLoadError::MissingApiVersion, "kept"},
        {2, CodeModLoadError::UnsupportedApiVersion, "2"},
    };
    for (const Case& c : cases) {
        std::string detail = "kept";
        EXPECT_EQ(validate_api_version(c.version, detail), c.result) << c.version;
        EXPECT_EQ(detail, c.detail) << c.version;
    }
}

const char* const native_source = R"(
#include <cstdint>
#include "morvex_abi/context.h"
extern "C" {
#ifdef VERSION
int32_t morvex_api_version = VERSION;
#endif
void twice(uint8_t*, morvex_context* ctx) { ctx->r2 = ctx->r4 * 2; }
}
)";

// A code handle that hands out one known function for every index.
class KnownCode final : public ModCodeHandle {
public:
    bool good() const override { return true; }
    uint32_t get_api_version() const override { return 1; }
    void set_imported_function(size_t, GenericFunction) override {}
    CodeModLoadError populate_reference_symbols(const N64Morvex::Context&, std::string&) override {
        return CodeModLoadError::Good;
    }
    uint32_t get_base_event_index() const override { return 40; }
    void set_local_section_address(size_t, int32_t) override {}
    GenericFunction get_function_handle(size_t) const override { return stand_in; }
};

TEST(NativeLibraries, LoadingTheLibrariesAModLists) {
    test::TempFolder folder;
    ASSERT_EQ(test::build_shared_library("#define VERSION 1\n" + std::string(native_source), folder / "good.so"), "");
    ASSERT_EQ(test::build_shared_library("#define VERSION 2\n" + std::string(native_source), folder / "v2.so"), "");
    ASSERT_EQ(test::build_shared_library(native_source, folder / "nover.so"), "");
    ModContext context;
    ModManifest manifest;
    manifest.mod_root_path = folder / "m.mvm";
    ModHandle mod(context, std::move(manifest), {}, {}, {}, {});

    struct Case {
        NativeLibraryManifest library;
        CodeModLoadError result;
        const char* detail;
    };
    const Case cases[] = {
        {{"good", {}}, CodeModLoadError::Good, ""},
        {{"good", {"twice"}}, CodeModLoadError::Good, ""},
        {{"good", {"twice"}}, CodeModLoadError::DuplicateExports, "twice"},
        {{"good", {"thrice"}}, CodeModLoadError::NativeExportMissing, "good:thrice"},
        {{"missing", {}}, CodeModLoadError::LibraryLoadFailed, "missing.so"},
        {{"nover", {}}, CodeModLoadError::MissingApiVersion, "nover.so"},
        {{"v2", {}}, CodeModLoadError::UnsupportedApiVersion, "v2.so:2"},
        // Only bare names inside the mod's folder.
        {{"../good", {}}, CodeModLoadError::LibraryLoadFailed, "../good.so"},
        {{"sub/good", {}}, CodeModLoadError::LibraryLoadFailed, "sub/good.so"},
        {{"", {}}, CodeModLoadError::LibraryLoadFailed, ".so"},
    };
    for (const Case& c : cases) {
        std::string detail;
        EXPECT_EQ(mod.load_native_library(c.library, detail), c.result) << c.library.name;
        EXPECT_EQ(detail, c.detail) << c.library.name;
    }
    GenericFunction found = static_cast<morvex_func_t*>(nullptr);
    ASSERT_TRUE(mod.get_export_function("twice", found));
    EXPECT_EQ(std::get<morvex_func_t*>(found), reinterpret_cast<morvex_func_t*>(
                                                   mod.native_libraries[1]->get_symbol("twice")));

    // A function of the mod's own code wins over a native one of the same name.
    mod.code_handle = std::make_unique<KnownCode>();
    mod.exports_by_name["twice"] = 0;
    mod.events_by_name["ping"] = 2;
    ASSERT_TRUE(mod.get_export_function("twice", found));
    EXPECT_EQ(std::get<morvex_func_t*>(found), stand_in);
    size_t event = 0;
    ASSERT_TRUE(mod.get_global_event_index("ping", event));
    EXPECT_EQ(event, 42u);
    EXPECT_FALSE(mod.get_export_function("nothing", found));
}

} // namespace
} // namespace morvex::mods
