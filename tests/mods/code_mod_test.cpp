// Code mods end to end: mods compiled for the N64 and packed by Python's
// zipfile are scanned, enabled and loaded through the mod system's facade
// against a small game, the way a game start loads them.

#include <gtest/gtest.h>

#include "mod_test_files.h"
#include "morvex/base_exports.h"
#include "morvex/game_registry.h"
#include "morvex/overlays.h"
#include "morvex_mods/function_patch.h"
#include "morvex_mods/mod_events.h"
#include "morvex_mods/mod_exports.h"
#include "morvex_mods/mod_hooks.h"
#include "morvex_mods/mod_system.h"
#include "morvex_test/guest_memory.h"
#include "morvex_test/temp_folder.h"
#include "native_library_build.h"
#include "test_game.h"

namespace morvex::mods {
namespace {

using test::GameFunction;
using test::TestGame;

const char* const base_events[] = {"frame", nullptr};

// Hooks the game's game_value at entry and return, replaces game_replaced,
// calls the game, its dependency "lib" and two runtime exports, raises its own
// event and listens to the game's "frame" event.
const char* const hooker_source = R"(
extern int game_value(int x);
extern int lib_twice(int x);
extern int morvexhook_get_return_s32(void);
extern unsigned morvex_get_config_u32(const char* option);
extern void hooker_event(void);
int results[4];
void on_frame(void) { results[0] += 1; hooker_event(); }
void at_entry(void) { results[1] += 1; }
void at_return(void) { results[2] = morvexhook_get_return_s32(); }
int combined(int x) { return game_value(x) + lib_twice(x) + (int)morvex_get_config_u32("speed"); }
int replacement(int x) { return x * 1000; }
)";

const char* const lib_source = R"(
int lib_calls;
int lib_twice(int x) { return 2 * x; }
void on_hooker_event(void) { lib_calls += 1; }
)";

// Calls a function of its own native library.
const char* const native_source = R"(
extern int nat_add(int a, int b);
int nat_run(int a) { return nat_add(a, 2); }
)";

const char* const native_library = R"(
#include <cstdint>
#include "morvex_abi/context.h"
extern "C" {
int32_t morvex_api_version = 1;
void nat_add(uint8_t*, morvex_context* ctx) { ctx->r2 = morvex::sign_extend_32(uint32_t(ctx->r4) + uint32_t(ctx->r5)); }
}
)";

// A pre-built mod: its symbol file comes from this MIPS code, its functions
// from the library below.
const char* const offline_source = R"(
extern int lib_twice(int x);
int off_entry(int x) { return lib_twice(x) + 1; }
)";

// After the library's variables (test::mod_library_slots).
const char* const offline_library = R"(
extern "C" {
void off_entry(uint8_t* rdram, morvex_context* ctx) {
    imported_funcs[0](rdram, ctx);
    ctx->r2 = morvex::sign_extend_32(uint32_t(ctx->r2) + 1);
}
}
)";

const char* const speed_schema =
    R"("config_schema": {"options": [{"id": "speed", "name": "Speed", "type": "Number", "default": 7}]})";

struct BuiltMods {
    test::MipsModBuild hooker, lib, native, offline, bad;
    // Each fails to link on its own (see LinkingFailures).
    test::MipsModBuild missing_import, missing_function, second_replacement, undeclared;
    // Take the address of an import or of their own event, which have none.
    test::MipsModBuild import_address, event_address;
    // Imports from and listens to an optional dependency that is not there.
    test::MipsModBuild optional;
};

const BuiltMods& built_mods() {
    static const BuiltMods mods = [] {
        const TestGame& game = TestGame::get();
        BuiltMods built;
        test::MipsModSpec hooker{hooker_source};
        hooker.imports = {{"lib_twice", "lib"}, {"morvexhook_get_return_s32", "*"}, {"morvex_get_config_u32", "*"}};
        hooker.events = {"hooker_event"};
        hooker.callbacks = {{"on_frame", "*", "frame"}};
        hooker.game_calls = {game.function("game_value")};
        hooker.hooks = {{"at_entry", game.function("game_value"), false},
                        {"at_return", game.function("game_value"), true}};
        hooker.replacements = {{"replacement", game.function("game_replaced"), 0}};
        built.hooker = test::build_mips_mod(hooker);

        test::MipsModSpec lib{lib_source};
        lib.callbacks = {{"on_hooker_event", "hooker", "hooker_event"}};
        built.lib = test::build_mips_mod(lib);

        test::MipsModSpec native{native_source};
        native.imports = {{"nat_add", "."}};
        built.native = test::build_mips_mod(native);

        test::MipsModSpec offline{offline_source};
        offline.imports = {{"lib_twice", "lib"}};
        built.offline = test::build_mips_mod(offline);

        // Hooks a game function that was not built to be patched.
        test::MipsModSpec bad{"void at_plain(void) {}"};
        bad.hooks = {{"at_plain", game.function("game_plain"), false}};
        built.bad = test::build_mips_mod(bad);

        test::MipsModSpec missing_import{"extern int nowhere(void); int calls_nowhere(void) { return nowhere(); }"};
        missing_import.imports = {{"nowhere", "*"}};
        built.missing_import = test::build_mips_mod(missing_import);
        test::MipsModSpec missing_function{"int stand_in(int x) { return x; }"};
        missing_function.replacements = {{"stand_in", {"absent", 0x1000, 0x80000400u, 0x00008000u}, 0}};
        built.missing_function = test::build_mips_mod(missing_function);
        test::MipsModSpec second{"int also(int x) { return x; }"};
        second.replacements = {{"also", game.function("game_replaced"), 0}};
        built.second_replacement = test::build_mips_mod(second);
        test::MipsModSpec undeclared{"extern int ghost_fn(void); int use(void) { return ghost_fn(); }"};
        undeclared.imports = {{"ghost_fn", "ghost"}};
        built.undeclared = test::build_mips_mod(undeclared);
        test::MipsModSpec import_address;
        import_address.c_source = "extern int lib_twice(int x); void* taken(void) { return (void*)lib_twice; }";
        import_address.imports = {{"lib_twice", "lib"}};
        built.import_address = test::build_mips_mod(import_address);
        test::MipsModSpec event_address;
        event_address.c_source = "extern void raised(void); void* taken(void) { return (void*)raised; }";
        event_address.events = {"raised"};
        built.event_address = test::build_mips_mod(event_address);

        test::MipsModSpec optional{"extern int ghost_fn(void); int use_ghost(void) { return ghost_fn(); }\n"
                                   "void on_ghost(void) {}"};
        optional.imports = {{"ghost_fn", "ghost"}};
        optional.callbacks = {{"on_ghost", "ghost", "ghost_event"}};
        built.optional = test::build_mips_mod(optional);
        return built;
    }();
    return mods;
}

class CodeModTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        overlays::register_base_events(base_events);
        register_config_exports();
        register_hook_exports();
        register_game(test::test_game_id);
    }

    void SetUp() override {
        const TestGame& game = TestGame::get();
        ASSERT_EQ(game.failure(), "");
        for (const test::MipsModBuild* mod :
             {&mods_.hooker, &mods_.lib, &mods_.native, &mods_.offline, &mods_.bad, &mods_.missing_import,
              &mods_.missing_function, &mods_.second_replacement, &mods_.undeclared, &mods_.import_address,
              &mods_.event_address, &mods_.optional}) {
            ASSERT_EQ(mod->failure, "");
        }
        game.install();
        set_project_version(Version{1, 0, 0, ""});
        register_config_path(data_.path());
        initialize_mods();
        write_standard_mods();
    }

    // hooker, lib, native (with its library) and the pre-built mod.
    void write_standard_mods() {
        write_mod("hooker", test::manifest_text("hooker", R"("dependencies": ["lib:1.0.0"], )" +
                                                              std::string(speed_schema)),
                  mods_.hooker);
        write_mod("lib", test::manifest_text("lib", R"("optional_dependencies": ["hooker"])"), mods_.lib);
        write_mod("native", test::manifest_text("native", R"("native_libraries": {"natlib": ["nat_add"]})"),
                  mods_.native);
        write_mod("off.offline", test::manifest_text("off", R"("dependencies": ["lib"])"), mods_.offline);
        // Built once; each test's mods folder gets copies.
        static const test::TempFolder libraries;
        static const bool built = [] {
            EXPECT_EQ(test::build_shared_library(native_library, libraries / "natlib.so"), "");
            EXPECT_EQ(test::build_shared_library(test::mod_library_slots(1, 2) + offline_library,
                                                 libraries / "off.offline.so"),
                      "");
            return true;
        }();
        ASSERT_TRUE(built);
        for (const char* name : {"natlib.so", "off.offline.so"}) {
            std::filesystem::copy_file(libraries / name, get_mods_directory() / name,
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }

    void TearDown() override {
        std::lock_guard lock(mod_context_mutex);
        mod_context->unload_mods();
        mod_context->close_mods();
    }

    void write_mod(const std::string& file_stem, const std::string& manifest, const test::MipsModBuild& build) {
        test::write_mod_archive(get_mods_directory() / (file_stem + ".mvm"),
                                {{"mod.json", manifest}, {"mod_syms.bin", build.symbols}, {"mod_binary.bin", build.binary}});
    }

    // Scans quietly and loads the enabled mods as a game start does.
    std::vector<ModLoadFailure> scan_and_load() {
        testing::internal::CaptureStdout();
        scan_mods();
        std::vector<ModLoadFailure> failures = load();
        testing::internal::GetCapturedStdout();
        return failures;
    }

    std::vector<ModLoadFailure> load() {
        TestGame::get().install();
        ram_used_ = 0;
        return load_mods_at_game_start(test::test_game_entry(), rdram_.base(), int32_t(0x81000000u), ram_used_);
    }

    // Where a symbol of a loaded mod's own sections lies in RDRAM.
    uint32_t loaded_address(const std::string& mod_id, const test::MipsModBuild& build, const std::string& symbol) {
        std::lock_guard lock(mod_context_mutex);
        for (size_t i = 0; i < mod_context->num_opened_mods(); i++) {
            const ModHandle& mod = *mod_context->opened_mod(i);
            if (mod.manifest.mod_id != mod_id) continue;
            const uint32_t link = build.elf_symbols.at(symbol).address;
            const size_t section = link >= build.data_link_address ? 1 : 0;
            const uint32_t section_link = section == 1 ? build.data_link_address : 0x80400000u;
            return mod.section_load_addresses.at(section) + (link - section_link);
        }
        ADD_FAILURE() << "no mod " << mod_id;
        return 0;
    }

    int32_t call_mod(const std::string& mod_id, const test::MipsModBuild& build, const std::string& function,
                     int32_t a0, int32_t a1 = 0) {
        return test::call_guest(get_function(int32_t(loaded_address(mod_id, build, function))), rdram_.base(), a0, a1);
    }

    const BuiltMods& mods_ = built_mods();
    test::TempFolder data_;
    test::Rdram rdram_;
    uint32_t ram_used_ = 0;
};

TEST_F(CodeModTest, LoadedModsLinkHookReplaceAndReceiveEvents) {
    ASSERT_EQ(test::call_guest(game_value, rdram_.base(), 5), 16);
    ASSERT_EQ(test::call_guest(game_replaced, rdram_.base(), 5), 105);

    std::vector<ModLoadFailure> failures = scan_and_load();
    ASSERT_TRUE(failures.empty()) << failures[0].display_name << ": " << failures[0].error_text << " ("
                                  << failures[0].parameter << ")";
    EXPECT_GT(ram_used_, 0u);
    const uint32_t results = loaded_address("hooker", mods_.hooker, "results");

    // The compiled game function now jumps to its rebuilt form, which runs
    // both hooks around the game's own code.
    EXPECT_EQ(test::call_guest(game_value, rdram_.base(), 5), 16);
    EXPECT_EQ(rdram_.u32(results + 4), 1u);  // entry hook
    EXPECT_EQ(rdram_.u32(results + 8), 16u); // return hook read the result

    // Mod code calls the game (hooks again), its dependency and a runtime
    // export that knows which mod called it: 16 + 10 + 7.
    EXPECT_EQ(call_mod("hooker", mods_.hooker, "combined", 5), 33);
    EXPECT_EQ(rdram_.u32(results + 4), 2u);
    set_mod_config_value(std::string("hooker"), "speed", ConfigValue{9.0});
    EXPECT_EQ(call_mod("hooker", mods_.hooker, "combined", 5), 35);
    EXPECT_EQ(rdram_.u32(results + 4), 3u);

    // Replaced: every caller of the compiled function reaches the mod's.
    EXPECT_EQ(test::call_guest(game_replaced, rdram_.base(), 5), 5000);

    // The game's "frame" event reaches hooker, whose own event reaches lib.
    std::unique_ptr<morvex_context> ctx = test::make_context();
    morvex_trigger_event(rdram_.base(), ctx.get(), 0);
    EXPECT_EQ(rdram_.u32(results), 1u);
    EXPECT_EQ(rdram_.u32(loaded_address("lib", mods_.lib, "lib_calls")), 1u);

    // A native library's export, and a pre-built mod calling lib.
    EXPECT_EQ(call_mod("native", mods_.native, "nat_run", 40), 42);
    EXPECT_EQ(call_mod("off", mods_.offline, "off_entry", 4), 9);

    // Unloading takes every jump back.
    {
        std::lock_guard lock(mod_context_mutex);
        mod_context->unload_mods();
    }
    EXPECT_TRUE(is_patchable(game_value));
    EXPECT_TRUE(is_patchable(game_replaced));
    EXPECT_EQ(test::call_guest(game_value, rdram_.base(), 5), 16);
    EXPECT_EQ(test::call_guest(game_replaced, rdram_.base(), 5), 105);
    EXPECT_EQ(rdram_.u32(results + 4), 3u); // no hook ran
}

TEST_F(CodeModTest, AFailedLoadLeavesNothingPatchedAndALaterLoadSucceeds) {
    write_mod("bad", test::manifest_text("bad"), mods_.bad);
    std::vector<ModLoadFailure> failures = scan_and_load();
    const GameFunction plain = TestGame::get().function("game_plain");
    char detail[64];
    std::snprintf(detail, sizeof(detail), "section: 0x%x func: 0x%08x", plain.section_rom, plain.vram);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].display_name, ""); // rebuilding belongs to no mod
    EXPECT_EQ(failures[0].error_text, "Failed to load mod code");
    EXPECT_EQ(failures[0].parameter, std::string("Function is not hookable:") + detail);

    // hooker's replacement was written before the rebuild failed: it is gone.
    EXPECT_TRUE(is_patchable(game_value));
    EXPECT_TRUE(is_patchable(game_replaced));
    EXPECT_EQ(test::call_guest(game_replaced, rdram_.base(), 5), 105);
    EXPECT_EQ(test::call_guest(game_plain, rdram_.base(), 5), 4);
    {
        std::lock_guard lock(mod_context_mutex);
        EXPECT_FALSE(mod_context->mods_loaded());
    }

    // The menus may rescan after the failure; without the bad mod it loads.
    enable_mod("bad", false);
    testing::internal::CaptureStdout();
    failures = load();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(test::call_guest(game_replaced, rdram_.base(), 5), 5000);
}

TEST_F(CodeModTest, LinkingFailures) {
    struct Case {
        const char* id;
        const test::MipsModBuild* build;
        std::string extra;
        std::string error;
        std::string file_stem = id;
    };
    const Case cases[] = {
        {"zz_import", &mods_.missing_import, "", "Imported function not found:*:nowhere"},
        {"zz_function", &mods_.missing_function, "",
         "Function to be replaced does not exist:section: 0x1000 func: 0x00008000"},
        // Linked after hooker, which replaced the function first.
        {"zz_second", &mods_.second_replacement, "", "Conflicts with other mod:hooker"},
        {"zz_undeclared", &mods_.undeclared, "",
         "Dependency is present in mod symbols but not in the manifest:ghost"},
        // Refused before any code is made, for recompiled and pre-built mods alike.
        {"zz_import_address", &mods_.import_address, R"("dependencies": ["lib"])", "Failed to parse mod symbol file"},
        {"zz_event_address", &mods_.event_address, "", "Failed to parse mod symbol file", "zz_event_address.offline"},
    };
    std::filesystem::path previous;
    for (const Case& c : cases) {
        if (!previous.empty()) std::filesystem::remove(previous);
        previous = get_mods_directory() / (c.file_stem + ".mvm");
        write_mod(c.file_stem, test::manifest_text(c.id, c.extra), *c.build);
        std::vector<ModLoadFailure> failures = scan_and_load();
        ASSERT_EQ(failures.size(), 1u) << c.id;
        EXPECT_EQ(failures[0].display_name, std::string("Name of ") + c.id);
        EXPECT_EQ(failures[0].parameter, c.error) << c.id;
        EXPECT_TRUE(is_patchable(game_replaced)) << c.id;
        EXPECT_TRUE(is_patchable(game_value)) << c.id;
    }
}

using CodeModDeathTest = CodeModTest;

TEST_F(CodeModDeathTest, AnImportFromAnAbsentOptionalDependencyIsFatalOnlyWhenCalled) {
    write_mod("opt", test::manifest_text("opt", R"("optional_dependencies": ["ghost"])"), mods_.optional);
    ASSERT_TRUE(scan_and_load().empty()); // the callback on its event was dropped
    morvex_func_t* use_ghost = get_function(int32_t(loaded_address("opt", mods_.optional, "use_ghost")));
    EXPECT_EXIT(test::call_guest(use_ghost, rdram_.base(), 0), testing::ExitedWithCode(1),
                "Fatal error in mod \"Name of opt\": Called function \"ghost_fn\" in unmet optional dependency "
                "\"ghost\".");
}

} // namespace
} // namespace morvex::mods
