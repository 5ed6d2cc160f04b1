// Mutation fuzzing of the symbol-file reader: damaged versions of a valid file
// must be refused cleanly or read into a consistent context. Run in the
// sanitizer build (-DMORVEX_SANITIZE=address) to catch bad reads. Longer runs:
// N64MORVEX_SYMBOL_FUZZ_ITERATIONS=<n> N64MORVEX_SYMBOL_FUZZ_SEED=<s>.

#include <gtest/gtest.h>

#include <random>

#include "N64Morvex/symbol_file.h"
#include "symbol_file_fixture.h"

namespace {

using namespace N64Morvex;
using namespace n64morvex_test;

// Applies 1 to 4 mutations, each one of six kinds. pick(limit) is uniform over 0..limit-1, so
// limit must not be 0; this is why the loop stops once the bytes are empty, and why truncation and
// insertion pick from size+1.
void mutate(std::vector<uint8_t>& bytes, std::mt19937& random) {
    auto pick = [&](size_t limit) { return std::uniform_int_distribution<size_t>(0, limit - 1)(random); };
    int steps = 1 + int(pick(4));
    for (int step = 0; step < steps && !bytes.empty(); step++) {
        switch (pick(6)) {
        case 0: // flip one bit
            bytes[pick(bytes.size())] ^= uint8_t(1u << pick(8));
            break;
        case 1: { // an interesting value in an aligned word
            // Values at the signed and unsigned edges, and near-multiples of 4, aimed at size and
            // offset arithmetic.
            static const uint32_t values[] = {0,          1,          2,          3,          4,
                                              0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFFC, 0xFFFFFFFD,
                                              0xFFFFFFFE, 0xFFFFFFFF, 0x1000,     0x10000};
            if (bytes.size() >= 4) {
                // The offset is a multiple of 4 that leaves a whole word in range; for 376 bytes
                // it runs from 0 to 372.
                size_t offset = pick(bytes.size() / 4) * 4;
                put_u32(bytes, offset, values[pick(std::size(values))]);
            }
            break;
        }
        case 2: // a small count
            // Rewrites one of the ten header words at offsets 12 to 48 (the nine counts and the
            // string size) with a value from 0 to 4; 52 bytes are needed for the word at 48.
            if (bytes.size() >= 52) put_u32(bytes, 12 + 4 * pick(10), uint32_t(pick(5)));
            break;
        case 3: // truncate
            // The new length runs from 0 to the full size, so the file may stay whole or vanish,
            // which ends the loop.
            bytes.resize(pick(bytes.size() + 1));
            break;
        case 4: // insert bytes
            // Inserts 1 to 16 copies of one random byte at any position, including the end.
            bytes.insert(bytes.begin() + pick(bytes.size() + 1), 1 + pick(16), uint8_t(pick(256)));
            break;
        case 5: // random byte
            bytes[pick(bytes.size())] = uint8_t(pick(256));
            break;
        }
    }
}

// A context the reader accepted must let the loader index everything it names.
void expect_consistent(const Context& context, size_t image_size) {
    size_t functions = context.functions.size();
    for (const Function& function : context.functions) {
        ASSERT_LT(function.section_index, context.sections.size());
        ASSERT_LE(uint64_t(function.rom_addr) + function.words.size() * 4, image_size);
    }
    for (const Section& section : context.sections) {
        ASSERT_LE(uint64_t(section.rom_addr) + section.size, image_size);
        for (const Reloc& reloc : section.relocs) {
            // The subtraction is unsigned 32-bit, so an address below the section start wraps to a
            // huge value and fails; the +4 makes the whole relocated word fit.
            ASSERT_LE(uint64_t(reloc.address - section.ram_addr) + 4, section.size);
            // Reference relocs target import, event or base-program markers, so only local targets
            // are checked against the section count.
            if (!reloc.reference_symbol) {
                ASSERT_LT(reloc.target_section, context.sections.size());
            }
        }
    }
    for (const ImportSymbol& symbol : context.import_symbols) {
        ASSERT_LT(symbol.dependency_index, context.dependencies.size());
    }
    for (const Callback& callback : context.callbacks) {
        ASSERT_LT(callback.function_index, functions);
        ASSERT_LT(callback.dependency_event_index, context.dependency_events.size());
    }
    for (size_t index : context.exported_funcs) ASSERT_LT(index, functions);
    for (const FunctionReplacement& entry : context.replacements) ASSERT_LT(entry.func_index, functions);
    for (const FunctionHook& entry : context.hooks) ASSERT_LT(entry.func_index, functions);
}

// With the defaults, seed 1234 and 30000 rounds, the run is repeatable; the environment variables
// change either one.
TEST(SymbolFileFuzz, MutatedFilesAreRefusedOrConsistent) {
    const std::vector<uint8_t> original = symbols_to_bin_v1(sample_mod());
    const std::vector<uint8_t> image = sample_image();
    std::mt19937 random(fuzz_setting("N64MORVEX_SYMBOL_FUZZ_SEED", 1234));
    const unsigned iterations = fuzz_setting("N64MORVEX_SYMBOL_FUZZ_ITERATIONS", 30000);
    int accepted = 0;
    // Swallows the reader's error messages for refused files.
    testing::internal::CaptureStdout();
    for (unsigned round = 0; round < iterations; round++) {
        std::vector<uint8_t> bytes = original;
        mutate(bytes, random);
        Context context;
        ModSymbolsError result = parse_mod_symbols(bytes, image, sample_base_sections(), context);
        if (result == ModSymbolsError::Good) {
            accepted++;
            expect_consistent(context, image.size());
        } else {
            // A refused file must leave no functions, sections or hooks behind.
            ASSERT_TRUE(context.functions.empty() && context.sections.empty() && context.hooks.empty());
        }
        // An ASSERT inside expect_consistent returns only from that helper, so the loop checks for
        // a fatal failure itself and stops at the first bad context.
        if (HasFatalFailure()) break;
    }
    testing::internal::GetCapturedStdout();
    // The mutations must leave some files valid, or the consistency checks test nothing.
    EXPECT_GT(accepted, int(iterations / 300));
}

} // namespace
