/*
 * Calls the exports that mods reach from guest code, the way guest code calls them. Arguments are
 * guest addresses in r4 to r6, pointing into a fake RDRAM, and results come back in r2 or f0.
 * Setup opens one mod with id "exp", stored in the folder "exporter", through the program's global
 * mod system. The mod has a config schema and one stored config value. Setup then builds the mod
 * heap. Exports that take the mod's index receive it as their third argument, and TearDown closes
 * the mods again.
 */
#include <gtest/gtest.h>

#include <bit>

#include "mod_test_files.h"
#include "morvex/base_exports.h"
#include "morvex/game_registry.h"
#include "morvex/heap.h"
#include "morvex/save_memory.h"
#include "morvex_mods/mod_exports.h"
#include "morvex_mods/mod_system.h"
#include "morvex_test/guest_memory.h"
#include "morvex_test/temp_folder.h"

namespace morvex::mods {
namespace {

// Start address handed to `init_heap`. Config strings are allocated from this heap.
constexpr uint32_t heap_start = 0x80400000u;
// Guest address for argument strings. It lies below `heap_start`, so writing test strings does not
// touch heap blocks.
constexpr uint32_t scratch = 0x80200000u;
// Register values whose upper halves are noise: only the sign-extended low 32
// bits are addresses.
constexpr uint64_t noisy(uint32_t address) { return 0xDEADBEEF00000000ull | address; }

// One mod opened through the program's context, a fake RDRAM with the mod heap.
class ModExportsTest : public testing::Test {
protected:
    // The manifest gives the enum three choices and gives number defaults outside the 32-bit
    // integer range. It also has string options with no default, with 15 characters and with 16
    // characters.
    void SetUp() override {
        register_config_path(data_.path());
        initialize_mods();
        register_game(test::test_game_id);
        test::write_mod_folder(data_ / "mods" / "exporter", {{"mod.json", test::manifest_text("exp", R"(
            "dependencies": ["lib:1.0.0"],
            "config_schema": {"options": [
                {"id": "e", "name": "E", "type": "Enum", "options": ["x", "y", "z"], "default": "x"},
                {"id": "n1", "name": "N", "type": "Number", "default": 2.9},
                {"id": "n2", "name": "N", "type": "Number", "default": -2.9},
                {"id": "n3", "name": "N", "type": "Number", "default": 1e12},
                {"id": "n4", "name": "N", "type": "Number", "default": -1e12},
                {"id": "s0", "name": "S", "type": "String"},
                {"id": "s15", "name": "S", "type": "String", "default": "fifteen chars!!"},
                {"id": "s16", "name": "S", "type": "String", "default": "sixteen chars!!!"}]})")}});
        // The stored "z" replaces the default "x" for option "e". "z" is choice index 2.
        data_.write("mod_config/exp.json", R"({"mod_id": "exp", "storage": {"e": "z"}})");
        // Standard output is captured around the scan and the heap setup so it does not reach the
        // test log.
        testing::internal::CaptureStdout();
        ASSERT_TRUE(scan_mods());
        ASSERT_TRUE(init_heap(rdram_.base(), heap_start));
        testing::internal::GetCapturedStdout();
        // The single opened mod has index 0, which every export call below passes.
        ASSERT_EQ(get_mod_id(0), "exp");
    }

    void TearDown() override { close_mods(); }

    // Puts a zero-terminated guest string at `address` and points a0 at it.
    void a0_string(const std::string& text, uint32_t address = scratch) {
        rdram_.write_bytes(address, test::bytes_of(text + '\0'));
        ctx_->r4 = noisy(address);
    }

    // Reads guest bytes from the low 32 bits of a returned register up to the first zero byte.
    std::string guest_string(uint64_t v0) const {
        std::string text;
        for (uint32_t at = static_cast<uint32_t>(v0); rdram_.u8(at) != 0; at++) {
            text.push_back(static_cast<char>(rdram_.u8(at)));
        }
        return text;
    }

    test::TempFolder data_;
    test::Rdram rdram_;
    std::unique_ptr<morvex_context> ctx_ = test::make_context();
};

// Per option, the u32 export writes r2 and the double export writes f0. The registers are preset
// to 0x5555 and 99.0 so that a missed write would show.
TEST_F(ModExportsTest, ConfigU32AndDouble) {
    struct Case {
        const char* option;
        uint64_t v0;
        double f0;
    };
    // Numbers are cut toward zero, so 2.9 gives 2 and -2.9 gives -2 sign-extended. Values beyond
    // 32 bits clamp: 1e12 gives 0x7FFFFFFF and -1e12 gives 0x80000000. A string option or an
    // undeclared id gives 0 in both.
    const Case cases[] = {
        {"e", 2, 2.0}, // stored value wins over the default
        {"n1", 2, 2.9},
        {"n2", test::sext32(uint32_t(-2)), -2.9},
        {"n3", 0x7FFFFFFF, 1e12},
        {"n4", test::sext32(0x80000000u), -1e12},
        {"s0", 0, 0.0},
        {"undeclared", 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        a0_string(c.option);
        ctx_->r2 = 0x5555;
        morvex_get_config_u32(rdram_.base(), ctx_.get(), 0);
        EXPECT_EQ(ctx_->r2, c.v0);
        ctx_->f0.d = 99.0;
        morvex_get_config_double(rdram_.base(), ctx_.get(), 0);
        EXPECT_EQ(ctx_->f0.d, c.f0);
    }
}

// Each string option, even "s0" with no default, comes back as a non-null, sign-extended guest
// pointer. The bytes at that pointer match the mod's stored config value.
TEST_F(ModExportsTest, ConfigStringAndFree) {
    for (const char* option : {"s0", "s15", "s16"}) {
        SCOPED_TRACE(option);
        a0_string(option);
        morvex_get_config_string(rdram_.base(), ctx_.get(), 0);
        ASSERT_NE(ctx_->r2, 0u);
        EXPECT_EQ(ctx_->r2, test::sext32(static_cast<uint32_t>(ctx_->r2)));
        EXPECT_EQ(guest_string(ctx_->r2), std::get<std::string>(get_mod_config_value(0, option)));
    }
    // An enum option yields a null pointer rather than its choice text.
    a0_string("e");
    morvex_get_config_string(rdram_.base(), ctx_.get(), 0);
    EXPECT_EQ(ctx_->r2, 0u);

    // A freed block is handed out again.
    a0_string("s16");
    morvex_get_config_string(rdram_.base(), ctx_.get(), 0);
    const uint64_t block = ctx_->r2;
    ctx_->r4 = block;
    morvex_free_config_string(rdram_.base(), ctx_.get());
    a0_string("s16");
    morvex_get_config_string(rdram_.base(), ctx_.get(), 0);
    EXPECT_EQ(ctx_->r2, block);
}

// The export reads a guest string only up to the end of committed RDRAM. So the "e" at the last
// byte, with no terminator after it, still resolves to choice 2.
TEST_F(ModExportsTest, GuestStringsStayInsideCommittedRdram) {
    // The last committed byte holds "e" with no terminator after it.
    rdram_.set_u8(0x9FFFFFFFu, 'e');
    ctx_->r4 = noisy(0x9FFFFFFFu);
    morvex_get_config_u32(rdram_.base(), ctx_.get(), 0);
    EXPECT_EQ(ctx_->r2, 2u);
    // An address outside RDRAM reads as the empty option id.
    for (uint32_t outside : {0x00001000u, 0xA0000000u, 0xFFFFFFF0u}) {
        // r2 is preset to 7 so that the expected 0 shows a write really happened.
        ctx_->r4 = outside;
        ctx_->r2 = 7;
        morvex_get_config_u32(rdram_.base(), ctx_.get(), 0);
        EXPECT_EQ(ctx_->r2, 0u);
    }
}

// The version 1.2.3 is written as three u32 values through the pointers in r4, r5 and r6. A
// pointer outside RDRAM is skipped, which leaves the 0xAAAAAAAA sentinel alone.
TEST_F(ModExportsTest, ModVersion) {
    ctx_->r4 = noisy(scratch);
    ctx_->r5 = noisy(scratch + 4);
    ctx_->r6 = 0x0000000000001000ull; // outside RDRAM: skipped
    rdram_.set_u32(scratch + 8, 0xAAAAAAAA);
    morvex_get_mod_version(rdram_.base(), ctx_.get(), 0);
    EXPECT_EQ(rdram_.u32(scratch), 1u);
    EXPECT_EQ(rdram_.u32(scratch + 4), 2u);
    EXPECT_EQ(rdram_.u32(scratch + 8), 0xAAAAAAAAu);
    ctx_->r6 = noisy(scratch + 8);
    morvex_get_mod_version(rdram_.base(), ctx_.get(), 0);
    EXPECT_EQ(rdram_.u32(scratch + 8), 3u);
}

// Save files go under "saves", in a folder named by the mod id, with ".bin" appended.
TEST_F(ModExportsTest, ChangeSaveFileOnlyToPlainNames) {
    a0_string("slot1");
    morvex_change_save_file(rdram_.base(), ctx_.get(), 0);
    const std::filesystem::path expected = data_ / "saves" / "exp" / "slot1.bin";
    ASSERT_EQ(tessavarine::get_save_file_path(), expected.string());
    // Each of these names has a path separator, a backslash, a dot name, no text or an absolute
    // path. None of them changes the save path set before.
    for (const char* name : {"../escape", "a/b", "", ".", "..", "/tmp/absolute", "back\\slash"}) {
        SCOPED_TRACE(name);
        a0_string(name);
        morvex_change_save_file(rdram_.base(), ctx_.get(), 0);
        EXPECT_EQ(tessavarine::get_save_file_path(), expected.string());
    }
    // An index of no opened mod would name the game's own save folder.
    a0_string("slot2");
    morvex_change_save_file(rdram_.base(), ctx_.get(), 7);
    EXPECT_EQ(tessavarine::get_save_file_path(), expected.string());
}

// Paths come back as guest strings in r2. The mod file path uses the folder name "exporter", not
// the id "exp".
TEST_F(ModExportsTest, Paths) {
    a0_string("slot");
    morvex_change_save_file(rdram_.base(), ctx_.get(), 0);
    morvex_get_save_file_path(rdram_.base(), ctx_.get());
    EXPECT_EQ(guest_string(ctx_->r2), (data_ / "saves" / "exp" / "slot.bin").string());
    morvex_get_mod_folder_path(rdram_.base(), ctx_.get());
    EXPECT_EQ(guest_string(ctx_->r2), (data_ / "mods").string());
    morvex_get_mod_file_path(rdram_.base(), ctx_.get(), 0);
    EXPECT_EQ(guest_string(ctx_->r2), (data_ / "mods" / "exporter").string());
}

// An id the mod does not declare returns 1. "lib", declared at 1.0.0 but never opened, returns 2.
TEST_F(ModExportsTest, DependencyMet) {
    a0_string("other");
    morvex_is_dependency_met(rdram_.base(), ctx_.get(), 0);
    EXPECT_EQ(ctx_->r2, 1u);
    a0_string("lib");
    morvex_is_dependency_met(rdram_.base(), ctx_.get(), 0);
    EXPECT_EQ(ctx_->r2, 2u);
}

// After registration, every export called here with a mod index is found in the extended table.
// The two-argument ones are found in the base table.
TEST_F(ModExportsTest, RegisteredByName) {
    register_config_exports();
    using overlays::get_base_export;
    using overlays::get_ext_base_export;
    EXPECT_EQ(get_ext_base_export("morvex_get_config_u32"), &morvex_get_config_u32);
    EXPECT_EQ(get_ext_base_export("morvex_get_config_double"), &morvex_get_config_double);
    EXPECT_EQ(get_ext_base_export("morvex_get_config_string"), &morvex_get_config_string);
    EXPECT_EQ(get_base_export("morvex_free_config_string"), &morvex_free_config_string);
    EXPECT_EQ(get_ext_base_export("morvex_get_mod_version"), &morvex_get_mod_version);
    EXPECT_EQ(get_ext_base_export("morvex_change_save_file"), &morvex_change_save_file);
    EXPECT_EQ(get_base_export("morvex_get_save_file_path"), &morvex_get_save_file_path);
    EXPECT_EQ(get_base_export("morvex_get_mod_folder_path"), &morvex_get_mod_folder_path);
    EXPECT_EQ(get_ext_base_export("morvex_get_mod_file_path"), &morvex_get_mod_file_path);
    EXPECT_EQ(get_ext_base_export("morvex_is_dependency_met"), &morvex_is_dependency_met);
}

} // namespace
} // namespace morvex::mods
