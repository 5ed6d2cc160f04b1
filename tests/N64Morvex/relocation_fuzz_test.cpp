// Random relocation tables, over functions cut short or of size 0 as a stored
// file may hold them, read by the symbol-file reader and, when it accepts
// them, translated through both back ends: nothing may crash or trip a
// sanitizer (run it in the sanitizer build, -DMORVEX_SANITIZE=address), a
// refused table is refused with one line of the reader's naming a relocation,
// and the C back end refuses only with its own refusal.
// Longer runs: N64MORVEX_FUZZ_ITERATIONS=<n> N64MORVEX_FUZZ_SEED=<s>.

#include <gtest/gtest.h>

#include <exception>
#include <random>
#include <sstream>

#include "N64Morvex/cgenerator.h"
#include "N64Morvex/live_generator.h"
#include "N64Morvex/live_recompiler_init.h"
#include "N64Morvex/recompiler.h"
#include "N64Morvex/symbol_file.h"
#include "assembled_context.h"
#include "morvex_test/quiet_streams.h"
#include "symbol_file_fixture.h"

namespace {

using namespace N64Morvex;
using namespace n64morvex_test;

constexpr uint32_t base_section_rom = 0x1000;

// Every kind of instruction a relocation changes: address halves, loads and
// stores, calls, jumps and a branch-and-link; then a data section.
Context fuzz_mod() {
    Context context = assemble_context(
        {{"f", "lui $2,0\naddiu $2,$2,0\nlw $3,0($2)\nsw $3,4($2)\nori $4,$2,0\nlb $5,0($2)\nlwc1 $f0,0($2)\n"
               "jal g\nnop\nbal 1f\nnop\n1: beq $4,$0,2f\nnop\nj 2f\nnop\n2: jr $31\nnop"},
         {"g", "lui $8,0\njal f\naddiu $8,$8,0\njr $31\nnop"}});
    Section data;
    data.rom_addr = uint32_t(context.rom.size());
    data.ram_addr = context.sections[0].ram_addr + 0x1000;
    data.size = 32;
    context.rom.resize(context.rom.size() + data.size, 0x5A);
    context.sections.push_back(data);
    context.section_functions.emplace_back();
    context.add_dependency("*");
    context.add_import_symbol("imported", 0);
    context.add_event_symbol("raised");
    context.add_event_symbol("lowered");
    context.reference_sections.push_back(ReferenceSection{base_section_rom, 0, 0, true});
    return context;
}

class RandomTable {
public:
    explicit RandomTable(uint32_t seed) : random_(seed) {}

    uint32_t pick(uint32_t limit) { return std::uniform_int_distribution<uint32_t>(0, limit - 1)(random_); }
    uint32_t any() { return uint32_t(random_()); }

    // One 16-byte relocation entry of a section of `size` bytes: mostly one a
    // mod tool could write, now and then with one field made wild, so that
    // tables are both accepted and refused.
    void entry(std::vector<uint8_t>& bytes, size_t at, uint32_t size) {
        static const uint32_t types[] = {R_MIPS_32, R_MIPS_26, R_MIPS_HI16, R_MIPS_LO16};
        static const uint32_t targets[] = {0x80000000u, 0x80000001u, base_section_rom, 0xFFFFFFFEu, 0xFFFFFFFDu};
        uint32_t offset = pick(size / 4) * 4;
        uint32_t target = targets[pick(5)];
        bool symbol = target == 0xFFFFFFFEu || target == 0xFFFFFFFDu;
        uint32_t type = symbol && pick(8) != 0 ? uint32_t(R_MIPS_26) : types[pick(4)];
        uint32_t word = symbol ? pick(2) : pick(size);
        switch (pick(8)) {
        case 0: offset = pick(2) == 0 ? any() : size - 4 + pick(8); break;
        case 1: type = pick(256); break;
        case 2: target = pick(2) == 0 ? 0x80000000u | pick(0x10000) : any(); break;
        case 3: word = any(); break;
        default: break;
        }
        put_u32(bytes, at, offset);
        put_u32(bytes, at + 4, type);
        put_u32(bytes, at + 8, word);
        put_u32(bytes, at + 12, target);
    }

private:
    std::mt19937 random_;
};

// Most rounds keep f and g whole; the others move the boundary between them
// to any instruction, so that f runs on into g from anywhere (a call or a
// branch at its end lends g's first instruction as its delay slot), and end g
// anywhere, so that it runs off the end of its code, or give either size 0.
void reshape_functions(Context& mod, const Context& whole, RandomTable& random) {
    const Function& f = whole.functions[0];
    const Function& g = whole.functions[1];
    std::vector<uint32_t> words = f.words;
    words.insert(words.end(), g.words.begin(), g.words.end());
    uint32_t boundary = uint32_t(f.words.size());
    uint32_t end = uint32_t(words.size());
    if (random.pick(3) != 0) {
        boundary = random.pick(end + 1);
        end = random.pick(2) == 0 ? end : boundary + random.pick(end - boundary + 1);
    }
    mod.functions[0].words.assign(words.begin(), words.begin() + boundary);
    mod.functions[1].vram = f.vram + 4 * boundary;
    mod.functions[1].rom_addr = f.rom_addr + 4 * boundary;
    mod.functions[1].words.assign(words.begin() + boundary, words.begin() + end);
}

uint32_t u32_at(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// A symbol file of `mod` whose relocation entries are all random, `counts` of
// them per section; the mod's own relocations are the placeholders written.
std::vector<uint8_t> random_relocations(Context& mod, const std::vector<uint32_t>& counts, RandomTable& random) {
    for (size_t i = 0; i < mod.sections.size(); i++) {
        mod.sections[i].relocs.assign(counts[i], Reloc{mod.sections[i].ram_addr, 0, 0, 0, R_MIPS_32, false});
    }
    std::vector<uint8_t> bytes = symbols_to_bin_v1(mod);
    size_t at = 52 + u32_at(bytes, 48);
    for (size_t i = 0; i < mod.sections.size(); i++) {
        at += 28 + 8 * mod.section_functions[i].size();
        for (uint32_t k = 0; k < counts[i]; k++, at += 16) {
            random.entry(bytes, at, mod.sections[i].size);
        }
    }
    return bytes;
}

// Everything the loader indexes with a relocation lies where it says.
void expect_usable(const Context& context) {
    for (const Section& section : context.sections) {
        for (const Reloc& reloc : section.relocs) {
            ASSERT_LE(uint64_t(reloc.address - section.ram_addr) + 4, section.size);
            if (reloc.target_section == EVENT_SECTION_INDEX || reloc.target_section == IMPORT_SECTION_INDEX) {
                ASSERT_NE(reloc.type, R_MIPS_HI16);
                ASSERT_NE(reloc.type, R_MIPS_LO16);
            }
            if (reloc.target_section == EVENT_SECTION_INDEX) {
                ASSERT_LT(reloc.symbol_index, context.event_symbols.size());
            } else if (!reloc.reference_symbol) {
                ASSERT_LT(reloc.target_section, context.sections.size());
            }
        }
    }
}

void translate_live(const Context& context) {
    static const int32_t reference_addresses[] = {int32_t(0x80200000)};
    const std::vector<int32_t> local_addresses = {int32_t(0x81000000), int32_t(0x81010000)};
    LiveGeneratorInputs inputs;
    inputs.reference_section_addresses = reference_addresses;
    inputs.local_section_addresses = local_addresses.data();
    LiveGenerator generator(context.functions.size(), inputs);
    bool translated = true;
    for (size_t i = 0; i < context.functions.size() && translated; i++) {
        std::ostringstream stream;
        translated = recompile_function_live(generator, context, i, stream, {}, true);
    }
    if (translated) {
        generator.finish();
    }
}

// Empty, or the exception the C back end threw that is not its refusal.
std::string translate_c(const Context& context) {
    std::vector<std::vector<uint32_t>> statics(context.sections.size());
    std::ostringstream source;
    try {
        for (size_t i = 0; i < context.functions.size(); i++) {
            if (!recompile_function(context, i, source, statics, true)) break;
        }
    } catch (const CGeneratorRefusal&) {
        // What it cannot print: a relocation type of an immediate, or a
        // symbol index past the context's names.
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

TEST(RelocationFuzz, RandomTablesAreRefusedWithAMessageOrTranslate) {
    live_recompiler_init();
    Context mod = fuzz_mod();
    ASSERT_EQ(mod.functions.size(), 2u);
    const Context whole = fuzz_mod();
    const std::unordered_map<uint32_t, uint16_t> base_sections = {{base_section_rom, 0}};
    RandomTable random(fuzz_setting("N64MORVEX_FUZZ_SEED", 7));
    int accepted = 0;
    const unsigned iterations = fuzz_setting("N64MORVEX_FUZZ_ITERATIONS", 2000);
    for (unsigned round = 0; round < iterations && !HasFatalFailure(); round++) {
        reshape_functions(mod, whole, random);
        std::vector<uint8_t> bytes = random_relocations(mod, {random.pick(7), random.pick(3)}, random);
        Context context;
        testing::internal::CaptureStdout();
        ModSymbolsError result = parse_mod_symbols(bytes, mod.rom, base_sections, context);
        std::string message = testing::internal::GetCapturedStdout();
        if (result != ModSymbolsError::Good) {
            ASSERT_EQ(result, ModSymbolsError::CorruptSymbolFile) << "round " << round;
            ASSERT_EQ(message.rfind("Reloc ", 0), 0u) << "round " << round << ": " << message;
            ASSERT_EQ(message.find('\n'), message.size() - 1) << "round " << round << ": " << message;
            continue;
        }
        accepted++;
        expect_usable(context);
        context.all_reference_sections_relocatable = true;
        context.rom = mod.rom;
        std::string fault;
        {
            // The generators' own lines are dropped; a sanitizer's report
            // still reaches the log.
            morvex::test::QuietStandardStreams quiet;
            translate_live(context);
            fault = translate_c(context);
        }
        ASSERT_EQ(fault, "") << "round " << round;
    }
    // Enough tables must get through for the translation to be tried often.
    EXPECT_GT(accepted, int(iterations / 5));
}

} // namespace
