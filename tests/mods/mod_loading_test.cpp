// The steps of loading mods at game start that need no translated code:
// games, versions, ROM patches, dependencies, and placing code sections.

#include <gtest/gtest.h>

#include "N64Morvex/symbol_file.h"
#include "mod_test_files.h"
#include "morvex/cartridge.h"
#include "morvex/overlays.h"
#include "morvex_mods/mod_context.h"
#include "morvex_test/bps_writer.h"
#include "morvex_test/guest_memory.h"
#include "morvex_test/temp_folder.h"
#include "settings_clock.h"

namespace morvex::mods {
namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// Count the calls of the pack.json content type's two callbacks; reset in SetUp.
int pack_enables = 0;
int pack_disables = 0;

class ModLoadingTest : public testing::Test {
protected:
    void SetUp() override {
        pack_enables = pack_disables = 0;
        context_.register_game(test::test_game_id);
        context_.set_mod_config_directory(folder_ / "mod_config");
        // The first callback counts the times pack.json content is switched on and the second the
        // times it is switched off. This lets tests see content taken back after a failed load.
        context_.register_content_type({"pack.json", true, [](ModContext&, const ModHandle&) { pack_enables++; },
                                        [](ModContext&, const ModHandle&) { pack_disables++; }});
        // Installs a copy of rom_ as the current ROM, so each test starts from the unpatched image
        // of 64 bytes of 0x11.
        set_rom_contents(std::vector<uint8_t>(rom_));
        overlays::init_overlays();
    }

    // Opens a loose mod and enables it.
    void add(const std::string& id, const std::string& extra, Files files = {}) {
        files.emplace_back("mod.json", test::manifest_text(id, extra));
        test::write_mod_folder(folder_ / "mods" / id, files);
        std::string param;
        // On failure the error parameter is printed with the assertion.
        ASSERT_EQ(context_.open_mod_from_path(folder_ / "mods" / id, param, {}, true), ModOpenError::Good) << param;
        context_.enable_mod(id, true, false);
    }

    std::vector<ModLoadErrorDetails> load(uint32_t* ram_used = nullptr) {
        // Captures everything printed during the load into output_, replacing the previous load's
        // text.
        testing::internal::CaptureStdout();
        auto errors = test::load_test_game(context_, rdram_.base(), ram_used);
        output_ = testing::internal::GetCapturedStdout();
        return errors;
    }

    const std::vector<uint8_t> rom_ = std::vector<uint8_t>(64, 0x11);
    test::SettingsClock clock_;
    test::TempFolder folder_;
    test::Rdram rdram_;
    // clock_ is declared before context_, so it is constructed first and its wait() result is
    // ready for this initializer.
    ModContext context_{clock_.wait()};
    std::string output_;
};

TEST_F(ModLoadingTest, AGameTheModSystemDoesNotKnowIsOneError) {
    add("a", R"("minimum_morvex_version": "9.0.0")");
    // Starts at 7 to show that load_mods resets it to 0 when it fails.
    uint32_t used = 7;
    GameEntry game = test::test_game_entry();
    game.mod_game_id = "unknown";
    // Only the game error comes back, though mod a also needs version 9.0.0, so an unknown game
    // stops the load before mods are checked.
    EXPECT_EQ(context_.load_mods(game, rdram_.base(), 0x81000000, used),
              (std::vector<ModLoadErrorDetails>{{"unknown", ModLoadError::InvalidGame, ""}}));
    EXPECT_EQ(used, 0u);
}

TEST_F(ModLoadingTest, AModForANewerProgramFailsBeforeItsContentIsSwitchedOn) {
    add("a", R"("minimum_morvex_version": "1.10.0")", {{"pack.json", "{}"}});
    // Versions compare part by part as numbers: minor 10 is greater than 9, so 1.9.5 is too old
    // for 1.10.0.
    set_project_version(Version{1, 9, 5, ""});
    uint32_t used = 0;
    EXPECT_EQ(context_.load_mods(test::test_game_entry(), rdram_.base(), 0x81000000, used),
              (std::vector<ModLoadErrorDetails>{{"a", ModLoadError::NeedsNewerVersion, "1.10.0"}}));
    // The version check fails before any content is switched on, so the pack callback never runs.
    EXPECT_EQ(pack_enables, 0);
    EXPECT_FALSE(context_.mods_loaded());
}

TEST_F(ModLoadingTest, OneRomPatchIsAppliedAndAFailedLoadPutsTheImageBack) {
    std::vector<uint8_t> patched_rom(64, 0x22);
    // A BPS patch that turns the 64 bytes of 0x11 into 64 bytes of 0x22.
    const std::vector<uint8_t> patch = test::literal_bps_patch(rom_, patched_rom);
    add("patcher", "", {{"patch.bps", std::string(patch.begin(), patch.end())}, {"pack.json", "{}"}});
    // needy fails, which makes the whole load fail after patcher's patch and pack content were
    // already applied.
    add("needy", R"("dependencies": ["absent"])");
    EXPECT_EQ(load(), (std::vector<ModLoadErrorDetails>{{"needy", ModLoadError::MissingDependency, "absent"}}));
    // The patch was applied, then taken back with the pack's content.
    EXPECT_TRUE(std::ranges::equal(get_rom(), rom_));
    EXPECT_EQ(pack_enables, 1);
    EXPECT_EQ(pack_disables, 1);

    // With needy disabled the load succeeds, and only enabled mods are printed.
    context_.enable_mod("needy", false, false);
    EXPECT_TRUE(load().empty());
    EXPECT_TRUE(std::ranges::equal(get_rom(), patched_rom));
    EXPECT_EQ(output_, "Loading mod patcher\n");
    context_.unload_mods();
}

TEST_F(ModLoadingTest, RomPatchFailures) {
    add("first", "", {{"patch.bps", "not a patch"}});
    EXPECT_EQ(load(), (std::vector<ModLoadErrorDetails>{{"first", ModLoadError::InvalidRomPatch, ""}}));
    // first stays enabled, so two mods now carry a patch. The only error is the conflict, reported
    // on the later mod; first's unreadable patch is not reported again.
    add("second", "", {{"patch.bps", "x"}});
    EXPECT_EQ(load(), (std::vector<ModLoadErrorDetails>{
                          {"second", ModLoadError::RomPatchConflict, "conflicts with Name of first"}}));
    EXPECT_TRUE(std::ranges::equal(get_rom(), rom_));
}

TEST_F(ModLoadingTest, DependencyErrorsNameWhatIsMissing) {
    add("lib", "");                                                       // version 1.2.3
    // 1.2.3 meets the minimum 1.2.0, and a missing optional dependency is not an error.
    add("fine", R"("dependencies": ["lib:1.2.0"], "optional_dependencies": ["absent"])");
    add("strict", R"("dependencies": ["lib:2.0.0", "absent:1.0.0"])");
    // Both of strict's problems are reported, in the order of its dependency list.
    EXPECT_EQ(load(), (std::vector<ModLoadErrorDetails>{
                          {"strict", ModLoadError::WrongDependencyVersion, R"(requires mod "lib" 2.0.0, got 1.2.3)"},
                          {"strict", ModLoadError::MissingDependency, "absent"}}));
    context_.enable_mod("strict", false, false);
    ASSERT_TRUE(load().empty());
    // Mods taking part in dependencies can no longer change while the game runs.
    EXPECT_FALSE(context_.get_details_for_mod("lib")->runtime_toggleable);
    EXPECT_FALSE(context_.get_details_for_mod("fine")->runtime_toggleable);
    // Index 1 is fine, whose dependency on lib is met; 0 is the met state.
    EXPECT_EQ(context_.is_dependency_met(1, "lib"), 0);
    context_.unload_mods();
}

TEST_F(ModLoadingTest, ASecondLoadWhileLoadedDoesNothing) {
    add("a", "");
    ASSERT_TRUE(load().empty());
    // The second call returns no errors and only prints a notice, so output_ holds that call's
    // text alone.
    EXPECT_TRUE(load().empty());
    EXPECT_EQ(output_, "Mods already loaded!\n");
    context_.unload_mods();
}

// A code mod of sections only: its symbol file and code image.
Files sections_only_mod(const std::vector<std::pair<uint32_t, uint32_t>>& sizes_and_bss,
                        std::vector<N64Morvex::Reloc> relocs = {}) {
    // Sections are laid end to end in the binary and linked 0x10000 apart from 0x80400000. For
    // {{0x100, 0x34}, {0x20, 0}}, section 0 sits at file offset 0 and 0x80400000, and section 1 at
    // file offset 0x100 and 0x80410000.
    N64Morvex::Context context;
    std::string binary;
    uint32_t link = 0x80400000u;
    for (const auto& [size, bss] : sizes_and_bss) {
        N64Morvex::Section& section = context.sections.emplace_back();
        section.rom_addr = uint32_t(binary.size());
        section.ram_addr = link;
        section.size = size;
        section.bss_size = bss;
        // Section bytes count up from 0 and wrap at 256, so a word read back shows which bytes
        // were copied.
        for (uint32_t i = 0; i < size; i++) binary.push_back(char(i));
        link += 0x10000;
    }
    // Relocations are attached to the first section only; at least one size pair must be given.
    context.sections[0].relocs = std::move(relocs);
    // One empty function list per section, since these mods carry sections only.
    context.section_functions.resize(context.sections.size());
    const std::vector<uint8_t> symbols = N64Morvex::symbols_to_bin_v1(context);
    return {{"mod_syms.bin", std::string(symbols.begin(), symbols.end())}, {"mod_binary.bin", binary}};
}

TEST_F(ModLoadingTest, CodeSectionsArePlacedOneAfterAnother) {
    // The first mod: one section of 0x100 bytes and 0x34 of zeros takes 0x140,
    // then a gap of 0x400. Its word at 0 holds an address 0x10 into its
    // second section, moved with it.
    N64Morvex::Reloc pointer;
    // The relocated word is the first word of section 0.
    pointer.address = 0x80400000u;
    pointer.type = N64Morvex::R_MIPS_32;
    pointer.target_section = 1;
    pointer.target_section_offset = 0x10;
    Files first = sections_only_mod({{0x100, 0x34}, {0x20, 0}}, {pointer});
    // Its first word in the image is 00 01 02 03; make it the link address.
    first[1].second.replace(0, 4, std::string("\x80\x41\x00\x10", 4));
    add("first", "", first);
    add("second", "", sections_only_mod({{0x8, 0}}));
    rdram_.set_u32(0x81000000u + 0x100, 0xFFFFFFFFu); // where the zeros go

    uint32_t used = 0;
    ASSERT_TRUE(load(&used).empty());
    const ModHandle& placed_first = *context_.opened_mod(0);
    const ModHandle& placed_second = *context_.opened_mod(1);
    // Section 0 takes 0x140 plus 0x400, so section 1 starts at 0x81000540. Section 1 takes 0x20
    // plus 0x400, so the second mod starts at 0x81000960, and its 0x8 bytes take 0x10 plus 0x400.
    EXPECT_EQ(placed_first.section_load_addresses, (std::vector<uint32_t>{0x81000000u, 0x81000540u}));
    EXPECT_EQ(placed_second.section_load_addresses, (std::vector<uint32_t>{0x81000960u}));
    EXPECT_EQ(used, 0x540u + 0x420u + 0x410u);
    // The word 0x80410010 pointed 0x10 into section 1 at its link address, so it now points 0x10
    // past section 1's load address.
    EXPECT_EQ(rdram_.u32(0x81000000u), 0x81000540u + 0x10);        // relocated
    EXPECT_EQ(rdram_.u32(0x81000004u), 0x04050607u);               // copied in N64 byte order
    EXPECT_EQ(rdram_.u32(0x81000100u), 0u);                        // zeroed
    context_.unload_mods();
}

TEST_F(ModLoadingTest, SectionsAndRelocationsAreCheckedBeforeAnythingIsWritten) {
    N64Morvex::Reloc outside;
    outside.address = 0x80400000u;
    outside.type = N64Morvex::R_MIPS_32;
    outside.target_section = 3; // the mod has one section
    struct Case {
        const char* name;
        Files files;
    };
    // Both faults show only in the symbol file's contents, and both are reported as that file
    // failing to parse.
    const Case cases[] = {
        {"relocation to a section the mod does not have", sections_only_mod({{0x10, 0}}, {outside})},
        {"zeros past the end of RDRAM", sections_only_mod({{0x10, 0xFFFFFFF0u}})},
    };
    for (const Case& c : cases) {
        // Each case gets its own context and folder, so a failed case leaves nothing opened for
        // the next one.
        ModContext context(clock_.wait());
        context.register_game(test::test_game_id);
        test::TempFolder folder;
        test::write_mod_folder(folder / "m", c.files);
        // The manifest is added to the same folder after the code files.
        test::write_mod_folder(folder / "m", {{"mod.json", test::manifest_text("m")}});
        std::string param;
        ASSERT_EQ(context.open_mod_from_path(folder / "m", param, {}, true), ModOpenError::Good);
        context.enable_mod("m", true, false);
        testing::internal::CaptureStdout();
        EXPECT_EQ(test::load_test_game(context, rdram_.base()),
                  (std::vector<ModLoadErrorDetails>{
                      {"m", ModLoadError::CodeLoadFailed, "Failed to parse mod symbol file"}}))
            << c.name;
        // The printed text is discarded; only the errors and mods_loaded are checked.
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(context.mods_loaded()) << c.name;
    }
}

TEST_F(ModLoadingTest, CodeFilesMustComeInPairs) {
    // Only the symbol half of the pair of code files is present.
    add("symbols", "", {{"mod_syms.bin", "x"}});
    EXPECT_EQ(load(), (std::vector<ModLoadErrorDetails>{{"symbols", ModLoadError::CodeLoadFailed,
                                                         "Mod has a symbol file but no binary file"}}));
}

} // namespace
} // namespace morvex::mods
