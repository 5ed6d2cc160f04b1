/*
 * Tests the symbol-file writer and reader against sample_mod. A round trip compares each read
 * field and must rewrite identical bytes. Writer tests check flag masking and relocs it refuses.
 * Reader tests feed every shortened file and a table of crafted corruptions, each with its
 * expected result code and printed message. Each refused file must leave the context as a new one.
 * parse captures what the reader prints so messages can be compared exactly.
 */
#include <gtest/gtest.h>

#include <functional>

#include "N64Morvex/symbol_file.h"
#include "symbol_file_fixture.h"

namespace {

using namespace N64Morvex;
using namespace n64morvex_test;
namespace off = n64morvex_test::sample_offsets;

// The reader's result code, everything it printed, and the context it filled.
struct ParseResult {
    ModSymbolsError error;
    std::string output;
    Context context;
};

// Always passes sample_base_sections, so a reloc target given as vrom 0x1000 or 0x5000 resolves to
// base section 0 or 1.
ParseResult parse(const std::vector<uint8_t>& symbols, const std::vector<uint8_t>& image) {
    ParseResult result;
    testing::internal::CaptureStdout();
    result.error = parse_mod_symbols(symbols, image, sample_base_sections(), result.context);
    result.output = testing::internal::GetCapturedStdout();
    return result;
}

// True when every list and map the reader can fill is empty; refusals must leave the context in
// this state, with nothing partly read.
bool is_fresh(const Context& context) {
    return context.sections.empty() && context.functions.empty() && context.functions_by_vram.empty() &&
           context.dependencies.empty() && context.dependencies_by_name.empty() && context.import_symbols.empty() &&
           context.dependency_events.empty() && context.replacements.empty() && context.exported_funcs.empty() &&
           context.callbacks.empty() && context.event_symbols.empty() && context.hooks.empty() &&
           context.reference_symbols_by_name.empty();
}

// Compares the six reloc fields one by one; a reloc that differs in any of them fails the round
// trip.
bool same_reloc(const Reloc& a, const Reloc& b) {
    return a.address == b.address && a.target_section_offset == b.target_section_offset &&
           a.symbol_index == b.symbol_index && a.target_section == b.target_section && a.type == b.type &&
           a.reference_symbol == b.reference_symbol;
}

TEST(SymbolFile, WriterAndReaderRoundTrip) {
    Context original = sample_mod();
    std::vector<uint8_t> bytes = symbols_to_bin_v1(original);
    // 376 bytes; the offsets in sample_offsets assume exactly this layout, so any layout change in
    // the writer fails here first.
    ASSERT_EQ(bytes.size(), off::end);

    // The image is needed because the reader copies each function's words out of it.
    ParseResult read = parse(bytes, sample_image());
    ASSERT_EQ(read.error, ModSymbolsError::Good) << read.output;
    // A good file must be read without printing anything.
    EXPECT_EQ(read.output, "");
    const Context& context = read.context;

    ASSERT_EQ(context.sections.size(), 2u);
    for (size_t i = 0; i < 2; i++) {
        const Section& a = context.sections[i];
        const Section& b = original.sections[i];
        EXPECT_EQ(a.rom_addr, b.rom_addr);
        EXPECT_EQ(a.ram_addr, b.ram_addr);
        EXPECT_EQ(a.size, b.size);
        EXPECT_EQ(a.bss_size, b.bss_size);
        EXPECT_EQ(a.name, "mod_section_" + std::to_string(i));
        EXPECT_TRUE(a.relocatable);
        // The sample sets none of these flags, so all must read back false.
        EXPECT_FALSE(a.fixed_address || a.globally_loaded || a.got_address);
        ASSERT_EQ(a.relocs.size(), b.relocs.size());
        for (size_t k = 0; k < a.relocs.size(); k++) {
            EXPECT_TRUE(same_reloc(a.relocs[k], b.relocs[k])) << "section " << i << " reloc " << k;
        }
    }
    ASSERT_EQ(context.functions.size(), 3u);
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(context.functions[i].vram, original.functions[i].vram);
        EXPECT_EQ(context.functions[i].rom_addr, original.functions[i].rom_addr);
        EXPECT_EQ(context.functions[i].section_index, original.functions[i].section_index);
        // Words keep the image's byte order.
        EXPECT_EQ(context.functions[i].words, original.functions[i].words);
        EXPECT_EQ(context.functions[i].name, original.functions[i].name);
        // The reader rebuilds the vram index, with each sample vram mapping to exactly its one
        // function.
        EXPECT_EQ(context.functions_by_vram.at(original.functions[i].vram), std::vector<size_t>{i});
    }
    // The reader leaves the per-section function lists empty.
    EXPECT_TRUE(context.section_functions.empty());
    EXPECT_EQ(context.dependencies, original.dependencies);
    ASSERT_EQ(context.import_symbols.size(), 2u);
    EXPECT_EQ(context.import_symbols[1].name, "imp_b");
    EXPECT_EQ(context.import_symbols[1].dependency_index, 1u);
    // Imports are also indexed per dependency, then by name: dependency 1's "imp_b" is import 1.
    EXPECT_EQ(context.dependency_imports_by_name[1].at("imp_b"), 1u);
    ASSERT_EQ(context.dependency_events.size(), 1u);
    EXPECT_EQ(context.dependency_events[0].event_name, "ev_x");
    // Dependency events are indexed the same way: dependency 1's "ev_x" is event 0.
    EXPECT_EQ(context.dependency_events_by_name[1].at("ev_x"), 0u);
    ASSERT_EQ(context.replacements.size(), 1u);
    // Compares the first 16 bytes of the read and original entries.
    EXPECT_EQ(std::memcmp(&context.replacements[0], &original.replacements[0], 16), 0);
    EXPECT_EQ(context.exported_funcs, std::vector<size_t>{2});
    ASSERT_EQ(context.callbacks.size(), 1u);
    EXPECT_EQ(context.callbacks[0].function_index, 0u);
    ASSERT_EQ(context.event_symbols.size(), 1u);
    // Events the mod declares are found by name among the reference symbols; "my_event" is number
    // 0.
    EXPECT_EQ(context.reference_symbols_by_name.at("my_event").symbol_index, 0u);
    ASSERT_EQ(context.hooks.size(), 1u);
    EXPECT_EQ(std::memcmp(&context.hooks[0], &original.hooks[0], 16), 0);

    // What the reader leaves out (function lists per section, the base
    // program's sections) is all the writer needs beyond it.
    Context again = std::move(read.context);
    again.section_functions = original.section_functions;
    again.reference_sections = original.reference_sections;
    // Equal bytes show the reader drops nothing else that the writer encodes.
    EXPECT_EQ(symbols_to_bin_v1(again), bytes);
}

// Only bit 0 of a flag word survives a write and read: 0xFFFFFFFE comes back as 0 and 0xFFFFFFFF
// as 1.
TEST(SymbolFile, WriterKeepsOnlyBitZeroOfFlags) {
    Context context = sample_mod();
    context.replacements[0].flags = 0xFFFFFFFE;
    context.hooks[0].flags = 0xFFFFFFFF;
    std::vector<uint8_t> bytes = symbols_to_bin_v1(context);
    ParseResult read = parse(bytes, sample_image());
    ASSERT_EQ(read.error, ModSymbolsError::Good);
    EXPECT_EQ(read.context.replacements[0].flags, 0u);
    EXPECT_EQ(read.context.hooks[0].flags, 1u);
}

// Each case breaks one reloc target. The writer must then return no bytes at all and print exactly
// the given message.
TEST(SymbolFile, WriterRefusesRelocationsItCannotExpress) {
    struct Case {
        std::function<void(Context&)> change;
        const char* message;
    } cases[] = {
        {[](Context& c) { c.sections[0].relocs[0].target_section = ABSOLUTE_SECTION_INDEX; },
         "Internal error: reloc 0 in section 0 references an absolute symbol and should have been relocated "
         "already. Please report this issue.\n"},
        {[](Context& c) { c.sections[0].relocs[1].target_section = 5; },
         "Internal error: reloc 1 in section 0 references section 5, but only 2 exist. Please report this issue.\n"},
        {[](Context& c) { c.reference_sections.clear(); },
         "Internal error: reloc 4 in section 0 references reference section 0, but only 0 exist. Please report "
         "this issue.\n"},
    };
    // Each case starts from a new sample, so the changes never combine.
    for (const Case& c : cases) {
        Context context = sample_mod();
        c.change(context);
        testing::internal::CaptureStdout();
        // An empty result is the writer's only sign of failure.
        EXPECT_TRUE(symbols_to_bin_v1(context).empty());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    }
}

// 52 bytes is the bare header: the 8-byte magic, version 1 at offset 8, then ten zero words for
// the nine counts and the string size. With no sections, an empty image is enough.
TEST(SymbolFile, EmptyFileIsGood) {
    std::vector<uint8_t> bytes(52, 0);
    std::memcpy(bytes.data(), "N64MSYMS", 8);
    put_u32(bytes, 8, 1);
    ParseResult read = parse(bytes, {});
    EXPECT_EQ(read.error, ModSymbolsError::Good);
    EXPECT_TRUE(is_fresh(read.context));
}

// Cuts the valid file at every length from 0 to 375.
TEST(SymbolFile, EveryShortenedFileIsRefusedAndLeavesTheContextFresh) {
    std::vector<uint8_t> bytes = symbols_to_bin_v1(sample_mod());
    for (size_t length = 0; length < bytes.size(); length++) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + length);
        ParseResult read = parse(cut, sample_image());
        // The first 12 bytes hold the magic and version: at 11 bytes the file is not recognised,
        // while at 12 it is recognised but corrupt.
        ModSymbolsError expected = length < 12 ? ModSymbolsError::NotASymbolFile : ModSymbolsError::CorruptSymbolFile;
        EXPECT_EQ(read.error, expected) << length;
        EXPECT_TRUE(is_fresh(read.context)) << length;
        // Lengths from 12 to 51 still end inside the header, and the reader refuses them without
        // printing.
        if (length < 52) {
            EXPECT_EQ(read.output, "") << length; // cut inside the header: no message
        }
    }
}

// craft edits the written symbols, the image, or both in place before parsing. A message of ""
// requires silence, and nullptr skips the check.
struct CraftedCase {
    const char* name;
    std::function<void(std::vector<uint8_t>& symbols, std::vector<uint8_t>& image)> craft;
    ModSymbolsError result;
    const char* message; // nullptr: any message
};

// The largest 32-bit count, for the cases that check counts cannot overflow the reader's size
// arithmetic.
constexpr uint32_t huge = 0xFFFFFFFFu;

// clang-format off
const CraftedCase crafted_cases[] = {
    {"bad_magic", [](auto& s, auto&) { s[7] = 'T'; }, ModSymbolsError::NotASymbolFile, ""},
    {"version_2", [](auto& s, auto&) { put_u32(s, 8, 2); }, ModSymbolsError::UnknownSymbolFileVersion, ""},
    {"trailing_byte", [](auto& s, auto&) { s.push_back(0); }, ModSymbolsError::CorruptSymbolFile, ""},
    {"string_size_6", [](auto& s, auto&) { put_u32(s, 48, 6); }, ModSymbolsError::CorruptSymbolFile,
     "String data size of 6 is not a multiple of 4\n"},
    {"string_size_huge", [](auto& s, auto&) { put_u32(s, 48, 0xFFFFFFFC); }, ModSymbolsError::CorruptSymbolFile, ""},
    {"sections_huge", [](auto& s, auto&) { put_u32(s, 12, huge); }, ModSymbolsError::CorruptSymbolFile, nullptr},
    // Section indices from 0xFFDC up are markers.
    {"sections_past_index_range", [](auto& s, auto&) { put_u32(s, 12, 0xFFDD); }, ModSymbolsError::CorruptSymbolFile,
     "Section count of 65501 is more than the 65500 that section indices can name\n"},
    {"section_flag_fixed", [](auto& s, auto&) { put_u32(s, off::section0, 1); }, ModSymbolsError::CorruptSymbolFile,
     "Fixed address sections that aren't globally loaded aren't currently supported\n"},
    {"section_flag_global", [](auto& s, auto&) { put_u32(s, off::section1, 2); }, ModSymbolsError::CorruptSymbolFile,
     "A globally loaded section must have a fixed address\n"},
    {"section_flags_both", [](auto& s, auto&) { put_u32(s, off::section0, 3); }, ModSymbolsError::Good, ""},
    {"funcs_huge", [](auto& s, auto&) { put_u32(s, off::section0 + 20, 0x10000000); },
     ModSymbolsError::CorruptSymbolFile, "Failed to read funcs (count: 268435456)\n"},
    {"relocs_huge", [](auto& s, auto&) { put_u32(s, off::section1 + 24, 0x10000000); },
     ModSymbolsError::CorruptSymbolFile, "Failed to read relocs (count: 268435456)\n"},
    {"function_offset_unaligned", [](auto& s, auto&) { put_u32(s, off::section0_funcs + 8, 0x12); },
     ModSymbolsError::CorruptSymbolFile, "Function 1 in section 0 file offset is not a multiple of 4\n"},
    {"function_size_unaligned", [](auto& s, auto&) { put_u32(s, off::section1_funcs + 4, 6); },
     ModSymbolsError::CorruptSymbolFile, "Function 0 in section 1 size is not a multiple of 4\n"},
    {"function_beyond_section", [](auto& s, auto&) { put_u32(s, off::section0_funcs + 12, 0x34); },
     ModSymbolsError::CorruptSymbolFile,
     "Function 1 in section 0 (offset 16, size 52) extends beyond the section's size of 64\n"},
    {"function_size_huge", [](auto& s, auto&) { put_u32(s, off::section0_funcs + 4, 0xFFFFFFFC); },
     ModSymbolsError::CorruptSymbolFile,
     "Function 0 in section 0 (offset 0, size 4294967292) extends beyond the section's size of 64\n"},
    {"reloc_beyond_section", [](auto& s, auto&) { put_u32(s, off::section0_relocs + 16, 0x3E); },
     ModSymbolsError::CorruptSymbolFile, "Reloc 1 in section 0 (offset 62) lies outside the section's size of 64\n"},
    {"reloc_local_section_3", [](auto& s, auto&) { put_u32(s, off::section0_relocs + 12, 0x80000003); },
     ModSymbolsError::CorruptSymbolFile, "Reloc 0 in section 0 references local section 3, but only 2 exist\n"},
    {"reloc_unknown_base_section", [](auto& s, auto&) { put_u32(s, off::section0_relocs + 4 * 16 + 12, 0x2000); },
     ModSymbolsError::CorruptSymbolFile,
     "Reloc 4 in section 0 has a target section vrom (00002000) that doesn't match any original section\n"},
    // Neither an import nor an event has an address code could take.
    {"reloc_hi16_of_import", [](auto& s, auto&) { put_u32(s, off::section0_relocs + 2 * 16 + 4, R_MIPS_HI16); },
     ModSymbolsError::CorruptSymbolFile,
     "Reloc 2 in section 0 (type 5) takes the address of import 1, which has none in RDRAM\n"},
    {"reloc_lo16_of_event", [](auto& s, auto&) { put_u32(s, off::section0_relocs + 3 * 16 + 4, R_MIPS_LO16); },
     ModSymbolsError::CorruptSymbolFile,
     "Reloc 3 in section 0 (type 6) takes the address of event 0, which has none in RDRAM\n"},
    // The mod declares one event; a second would belong to another mod.
    {"reloc_event_1", [](auto& s, auto&) { put_u32(s, off::section0_relocs + 3 * 16 + 8, 1); },
     ModSymbolsError::CorruptSymbolFile, "Reloc 3 in section 0 raises event 1, but only 1 events were specified\n"},
    {"dependencies_huge", [](auto& s, auto&) { put_u32(s, 16, huge); }, ModSymbolsError::CorruptSymbolFile,
     "Failed to read dependencies (count: 4294967295)\n"},
    {"dependency_name_one_past_strings", [](auto& s, auto&) { put_u32(s, off::dependencies + 8, 45); },
     ModSymbolsError::CorruptSymbolFile,
     "Dependency 0 has a name start of 0 and size of 45, which extend beyond the string data's total size of 44\n"},
    {"dependency_name_wraps", [](auto& s, auto&) { put_u32(s, off::dependencies + 4, huge); },
     ModSymbolsError::CorruptSymbolFile,
     "Dependency 0 has a name start of 4294967295 and size of 1, which extend beyond the string data's total size "
     "of 44\n"},
    {"dependency_name_ends_at_strings", [](auto& s, auto&) { put_u32(s, off::dependencies + 8, 44); },
     ModSymbolsError::Good, ""},
    {"imports_huge", [](auto& s, auto&) { put_u32(s, 20, huge); }, ModSymbolsError::CorruptSymbolFile,
     "Failed to read imports (count: 4294967295)\n"},
    {"import_name_out_of_range", [](auto& s, auto&) { put_u32(s, off::imports + 12, 40); },
     ModSymbolsError::CorruptSymbolFile,
     "Import 1 has a name start of 40 and size of 5, which extend beyond the string data's total size of 44\n"},
    {"import_dependency_2", [](auto& s, auto&) { put_u32(s, off::imports + 8, 2); },
     ModSymbolsError::CorruptSymbolFile, "Import 0 belongs to dependency 2, but only 2 dependencies were specified\n"},
    // Dependency 1 renamed to "*" is not registered, so import 1 names nothing.
    {"import_of_repeated_dependency",
     [](auto& s, auto&) {
         // Dependency entries are 12 bytes, so this sets dependency 1's name start to 0; the next
         // line sets its size to 1, making it the same one-byte name as dependency 0.
         put_u32(s, off::dependencies + 12 + 4, 0);
         put_u32(s, off::dependencies + 12 + 8, 1);
     },
     ModSymbolsError::CorruptSymbolFile, "Import 1 belongs to dependency 1, but only 1 dependencies were specified\n"},
    {"dependency_events_huge", [](auto& s, auto&) { put_u32(s, 24, huge); }, ModSymbolsError::CorruptSymbolFile,
     "Failed to read dependency events (count: 4294967295)\n"},
    {"dependency_event_name_out_of_range", [](auto& s, auto&) { put_u32(s, off::dependency_events, 41); },
     ModSymbolsError::CorruptSymbolFile,
     "Dependency event 0 has a name start of 41 and size of 4, which extend beyond the string data's total size "
     "of 44\n"},
    // An event of a dependency that does not exist is not registered, so the
    // callback on it names nothing.
    {"callback_on_unregistered_event", [](auto& s, auto&) { put_u32(s, off::dependency_events + 8, 7); },
     ModSymbolsError::CorruptSymbolFile,
     "Callback 0 is connected to dependency event 0, but only 0 dependency events were specified\n"},
    {"replacements_huge", [](auto& s, auto&) { put_u32(s, 28, huge); }, ModSymbolsError::CorruptSymbolFile,
     "Failed to read replacements (count: 4294967295)\n"},
    {"replacement_function_3", [](auto& s, auto&) { put_u32(s, off::replacements, 3); },
     ModSymbolsError::CorruptSymbolFile,
     "Replacement 0 has a function index of 3, but the symbol file only has 3 functions\n"},
    {"exports_huge", [](auto& s, auto&) { put_u32(s, 32, huge); }, ModSymbolsError::CorruptSymbolFile,
     "Failed to read exports (count: 4294967295)\n"},
    {"export_function_3", [](auto& s, auto&) { put_u32(s, off::exports, 3); }, ModSymbolsError::CorruptSymbolFile,
     "Export 0 has a function index of 3, but the symbol file only has 3 functions\n"},
    {"export_name_out_of_range", [](auto& s, auto&) { put_u32(s, off::exports + 8, 100); },
     ModSymbolsError::CorruptSymbolFile,
     "Export 0 has a name start of 23 and size of 100, which extend beyond the string data's total size of 44\n"},
    {"callbacks_huge", [](auto& s, auto&) { put_u32(s, 36, huge); }, ModSymbolsError::CorruptSymbolFile,
     "Failed to read callbacks (count: 4294967295)\n"},
    {"callback_event_1", [](auto& s, auto&) { put_u32(s, off::callbacks, 1); }, ModSymbolsError::CorruptSymbolFile,
     "Callback 0 is connected to dependency event 1, but only 1 dependency events were specified\n"},
    {"callback_function_3", [](auto& s, auto&) { put_u32(s, off::callbacks + 4, 3); },
     ModSymbolsError::CorruptSymbolFile, "Callback 0 uses function 3, but only 3 functions were specified\n"},
    {"events_huge", [](auto& s, auto&) { put_u32(s, 40, huge); }, ModSymbolsError::CorruptSymbolFile,
     "Failed to read events (count: 4294967295)\n"},
    {"event_name_out_of_range", [](auto& s, auto&) { put_u32(s, off::events + 4, 11); },
     ModSymbolsError::CorruptSymbolFile,
     "Event 0 has a name start of 34 and size of 11, which extend beyond the string data's total size of 44\n"},
    {"hooks_huge", [](auto& s, auto&) { put_u32(s, 44, huge); }, ModSymbolsError::CorruptSymbolFile,
     "Failed to read hooks (count: 4294967295)\n"},
    {"hook_function_9", [](auto& s, auto&) { put_u32(s, off::hooks, 9); }, ModSymbolsError::CorruptSymbolFile,
     "Hook 0 has a function index of 9, but the symbol file only has 3 functions\n"},
    {"function_one_byte_past_image", [](auto&, auto& image) { image.resize(0x5F); },
     ModSymbolsError::FunctionOutOfBounds, ""},
    {"function_past_empty_image", [](auto&, auto& image) { image.clear(); }, ModSymbolsError::FunctionOutOfBounds,
     ""},
    {"section_past_image", [](auto& s, auto&) { put_u32(s, off::section1 + 12, 0x24); },
     ModSymbolsError::CorruptSymbolFile, "Section 1 (offset 64, size 36) extends beyond the code image's size of 96\n"},
};
// clang-format on

class CraftedFile : public testing::TestWithParam<CraftedCase> {};

// Each case starts from the freshly written sample and image. The result code must match, and the
// message too when one is given. Any refusal must leave the context fresh.
TEST_P(CraftedFile, GivesItsResultAndMessage) {
    const CraftedCase& c = GetParam();
    std::vector<uint8_t> symbols = symbols_to_bin_v1(sample_mod());
    std::vector<uint8_t> image = sample_image();
    // Some cases change only the image. For example, cutting it to 0x5F bytes leaves the last
    // function, which ends at 0x60, one byte past it.
    c.craft(symbols, image);
    ParseResult read = parse(symbols, image);
    EXPECT_EQ(read.error, c.result);
    if (c.message) {
        EXPECT_EQ(read.output, c.message);
    }
    if (c.result != ModSymbolsError::Good) {
        EXPECT_TRUE(is_fresh(read.context));
    }
}

// Each instance is named after its case, so case names must be unique and made only of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(SymbolFile, CraftedFile, testing::ValuesIn(crafted_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Reloc entries are 16 bytes: the word at +8 is the symbol index and the word at +12 the target.
// This test changes both on a good file and checks how the reader decodes them.
TEST(SymbolFile, RelocationTargetForms) {
    std::vector<uint8_t> symbols = symbols_to_bin_v1(sample_mod());
    // Bit 31 with more bits in the upper half still names the low 16 bits' section.
    put_u32(symbols, off::section0_relocs + 12, 0xFFF00001);
    // An import reference keeps its index and has no offset.
    put_u32(symbols, off::section0_relocs + 2 * 16 + 8, 5);
    ParseResult read = parse(symbols, sample_image());
    ASSERT_EQ(read.error, ModSymbolsError::Good) << read.output;
    const auto& relocs = read.context.sections[0].relocs;
    EXPECT_EQ(relocs[0].target_section, 1u);
    EXPECT_FALSE(relocs[0].reference_symbol);
    EXPECT_EQ(relocs[2].target_section, IMPORT_SECTION_INDEX);
    // Import index 5 is accepted even though only two imports are declared; only event indices are
    // checked against a count, as reloc_event_1 shows.
    EXPECT_EQ(relocs[2].symbol_index, 5u);
    EXPECT_EQ(relocs[2].target_section_offset, 0u);
    EXPECT_TRUE(relocs[2].reference_symbol);
    EXPECT_EQ(relocs[3].target_section, EVENT_SECTION_INDEX);
    // Reloc 4's target vrom 0x1000 maps to base section 0 through sample_base_sections.
    EXPECT_EQ(relocs[4].target_section, 0u); // base section 0x1000
    EXPECT_TRUE(relocs[4].reference_symbol);
}

// Import 1 and the dependency event are first moved to dependency 0, so nothing uses dependency 1.
// Compare import_of_repeated_dependency, where an import still uses it and the file is refused.
TEST(SymbolFile, RepeatedDependencyNameIsSkippedSilently) {
    Context context = sample_mod();
    context.import_symbols[1].dependency_index = 0;
    context.dependency_events[0].dependency_index = 0;
    std::vector<uint8_t> symbols = symbols_to_bin_v1(context);
    // The second dependency is also named "*".
    put_u32(symbols, off::dependencies + 12 + 4, 0);
    put_u32(symbols, off::dependencies + 12 + 8, 1);
    ParseResult read = parse(symbols, sample_image());
    ASSERT_EQ(read.error, ModSymbolsError::Good) << read.output;
    EXPECT_EQ(read.output, "");
    // The repeated name is dropped, leaving one dependency instead of two.
    EXPECT_EQ(read.context.dependencies.size(), 1u);
}

// The writer emits both export entries; the reader refuses the second one and names the function
// once for each export.
TEST(SymbolFile, FunctionExportedTwiceIsRefused) {
    Context context = sample_mod();
    context.exported_funcs = {2, 2};
    std::vector<uint8_t> symbols = symbols_to_bin_v1(context);
    ParseResult read = parse(symbols, sample_image());
    EXPECT_EQ(read.error, ModSymbolsError::CorruptSymbolFile);
    EXPECT_EQ(read.output, "Function 2 is exported twice (exported_fn and exported_fn)\n");
}

} // namespace
