/*
 * Tests a BPS patch applier by building patches with a test writer and checking both the result
 * code and the output of patch_rom. A small greedy encoder in this file emits all four action
 * kinds with relative copy offsets, so round trips over sample source/target pairs reach every
 * decoder path. Hand-built patches pin down small documented cases. A table of malformed patches
 * must each be rejected without touching the output buffer. Thousands of randomly mutated patches
 * must never crash and, when accepted, must reproduce the target.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "morvex/bps_patcher.h"
#include "morvex_test/bps_writer.h"

namespace morvex::patcher {
namespace {

using Bytes = std::vector<uint8_t>;

using PatchWriter = morvex::test::BpsWriter;

// A greedy encoder that uses all four actions.
size_t common_run(const Bytes& a, size_t i, const Bytes& b, size_t j, size_t limit) {
    // Counts matching bytes of a from i and b from j, stopping at either end or at limit; e.g. a =
    // {1,2,3}, i = 1, b = {2,3,9}, j = 0 gives 2.
    size_t n = 0;
    while (i + n < a.size() && j + n < b.size() && n < limit && a[i + n] == b[j + n]) n++;
    return n;
}

// Walks the target left to right and at each position picks the longest of three matches: a source
// read at the same offset (kind 0, taken at 4 or more bytes), a source copy from any offset (kind
// 2), or a target copy from any earlier position (kind 3). Runs shorter than 4 bytes build up as a
// literal (kind 1), which is written out before the next action and again at the end.
Bytes encode(const Bytes& source, const Bytes& target) {
    PatchWriter writer(source.size(), target.size(), "{\"made-by\":\"test\"}");
    // Copy offsets are written relative to where the previous copy of the same kind ended, so
    // these track the decoder's source and target cursors; both start at 0.
    int64_t source_offset = 0, target_offset = 0;
    Bytes literal;
    // Writes pending bytes as one target-read action followed by the bytes themselves; does
    // nothing when empty, so no zero-length action is written.
    auto flush_literal = [&] {
        if (!literal.empty()) {
            writer.action(1, literal.size());
            writer.raw(literal);
            literal.clear();
        }
    };
    size_t out = 0;
    while (out < target.size()) {
        size_t best = 0, best_kind = 1, best_from = 0;
        // A source read takes bytes at the output position itself, so it matches only while source
        // and target agree at the same offset.
        size_t same = common_run(source, out, target, out, SIZE_MAX);
        if (same >= 4) best = same, best_kind = 0;
        for (size_t from = 0; from < source.size(); from += 1) {
            size_t n = common_run(source, from, target, out, SIZE_MAX);
            // A copy must be more than 2 bytes longer than the current best to replace it, so a
            // same-offset read wins near ties; the target-copy loop below applies the same margin.
            if (n > best + 2) best = n, best_kind = 2, best_from = from;
        }
        // Target copies may overlap what they produce: compare against the
        // target itself, which the decoder will have rebuilt by then.
        for (size_t from = 0; from < out; from++) {
            size_t n = common_run(target, from, target, out, SIZE_MAX);
            if (n > best + 2) best = n, best_kind = 3, best_from = from;
        }
        // Every choice matched fewer than 4 bytes: take one literal byte and retry at the next
        // position.
        if (best < 4) {
            literal.push_back(target[out++]);
            continue;
        }
        // Pending literals go first so the actions stay in output order.
        flush_literal();
        writer.action(best_kind, best);
        if (best_kind == 2) {
            // Example: a copy from source offset 40 after a previous copy that ended at 30 writes
            // +10, then the cursor moves to 40 + best.
            writer.signed_number(static_cast<int64_t>(best_from) - source_offset);
            source_offset = static_cast<int64_t>(best_from + best);
        } else if (best_kind == 3) {
            writer.signed_number(static_cast<int64_t>(best_from) - target_offset);
            target_offset = static_cast<int64_t>(best_from + best);
        }
        out += best;
    }
    flush_literal();
    // finish receives both images; the tamper cases below treat the last 12 bytes of its result as
    // the source, target and patch CRCs.
    return writer.finish(source, target);
}

// Deterministic for a given generator state, so sample_pairs yields the same data on every run.
Bytes random_bytes(std::mt19937& random, size_t size) {
    Bytes data(size);
    for (auto& b : data) b = static_cast<uint8_t>(random() % 7); // few values, so runs repeat
    return data;
}

struct Pair {
    Bytes source, target;
};

// Builds six pairs, five sharing one 600-byte source: an edit with 12 bytes inserted at 100 and 40
// removed at 300, a rotation by 400 bytes, the source twice plus 50 filler bytes, a 10-byte
// prefix, and unrelated data. The sixth has an empty source, so its repeating target can only come
// from literals and target copies.
std::vector<Pair> sample_pairs() {
    // Fixed seed, so failures reproduce.
    std::mt19937 random(5);
    std::vector<Pair> pairs;
    Bytes source = random_bytes(random, 600);
    Bytes edited = source;
    edited.insert(edited.begin() + 100, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    edited.erase(edited.begin() + 300, edited.begin() + 340);
    Bytes moved(source.begin() + 400, source.end());
    moved.insert(moved.end(), source.begin(), source.begin() + 400);
    Bytes grown = source;
    grown.insert(grown.end(), source.begin(), source.end());
    grown.insert(grown.end(), 50, 0xAB);
    pairs.push_back({source, edited});
    pairs.push_back({source, moved});
    pairs.push_back({source, grown});
    pairs.push_back({source, Bytes(source.begin(), source.begin() + 10)});
    pairs.push_back({source, random_bytes(random, 300)});
    pairs.push_back({Bytes{}, Bytes{1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}});
    return pairs;
}

TEST(BpsPatcher, RoundTripsPatchesFromTheEncoder) {
    for (const Pair& pair : sample_pairs()) {
        Bytes patch = encode(pair.source, pair.target);
        // Starts non-empty, so the EXPECT_EQ below fails unless patch_rom replaces the buffer's
        // contents.
        Bytes out = {0xEE};
        ASSERT_EQ(patch_rom(pair.source, patch, out), PatchResult::Success);
        EXPECT_EQ(out, pair.target);
    }
}

TEST(BpsPatcher, DocumentedSmallCases) {
    // Starts with one byte; the empty patch must leave it empty, not unchanged.
    Bytes out = {7};
    PatchWriter empty(0, 0);
    EXPECT_EQ(patch_rom({}, empty.finish({}, {}), out), PatchResult::Success);
    EXPECT_TRUE(out.empty());

    // A target copy of length 5 at the last output byte repeats it five times.
    Bytes target = {1, 2, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A};
    PatchWriter repeat(0, target.size());
    repeat.action(1, 3);
    repeat.raw({1, 2, 0x5A});
    repeat.action(3, 5);
    // The target cursor starts at 0, so +2 points at index 2, the 0x5A just written; each copied
    // byte is produced before it is read, filling indexes 3 to 7.
    repeat.signed_number(2);
    EXPECT_EQ(patch_rom({}, repeat.finish({}, target), out), PatchResult::Success);
    EXPECT_EQ(out, target);
}

TEST(BpsPatcher, MalformedPatchesAreInvalidAndLeaveOutputAlone) {
    Bytes source = {10, 11, 12, 13, 14, 15, 16, 17};
    // Builds a patch for source with the given declared target size and hand-written actions; the
    // target CRC is taken over target_size zero bytes.
    auto build = [&](uint64_t target_size, auto actions) {
        PatchWriter writer(source.size(), target_size);
        actions(writer);
        return writer.finish(source, Bytes(target_size, 0));
    };
    struct Case {
        const char* name;
        Bytes patch;
        PatchResult expected;
    };
    // A valid reference patch: 8-byte source, target sharing its first three bytes; each tampered
    // copy below changes one thing in it.
    Bytes good = encode(source, {10, 11, 12, 99});
    Bytes wrong_magic = good;
    // Index 3 is the last byte of the four-byte BPS1 magic.
    wrong_magic[3] = '2';
    Bytes bad_source_crc = good, bad_target_crc = good, bad_patch_crc = good;
    // Flips one bit in each 4-byte footer field: source CRC at size - 12, target CRC at size - 8,
    // patch CRC at size - 4.
    bad_source_crc[good.size() - 12] ^= 1;
    bad_target_crc[good.size() - 8] ^= 1;
    bad_patch_crc[good.size() - 4] ^= 1;
    Bytes trailing = good;
    // An extra byte between the body and the footer.
    trailing.insert(trailing.end() - 12, 0x80);
    // Twelve bytes without the high bit followed by 0x80, which ends the number: thirteen 7-bit
    // groups, more than 64 bits can hold.
    Bytes overflowing_number = {'B', 'P', 'S', '1'};
    overflowing_number.insert(overflowing_number.end(), 12, 0x7F);
    overflowing_number.push_back(0x80);
    overflowing_number.insert(overflowing_number.end(), 12, 0);
    // clang-format off
    std::vector<Case> cases = {
        {"empty", {}, PatchResult::InvalidPatch},
        {"three bytes", {'B', 'P', 'S'}, PatchResult::InvalidPatch},
        {"wrong magic", wrong_magic, PatchResult::InvalidPatch},
        {"number past the end", {'B', 'P', 'S', '1', 0x08, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         PatchResult::InvalidPatch},
        {"number overflows 64 bits", overflowing_number, PatchResult::InvalidPatch},
        {"metadata past the end", build(0, [](PatchWriter&) {}), PatchResult::Success},
        {"source read past the source", build(9, [](PatchWriter& w) { w.action(0, 9); }), PatchResult::InvalidPatch},
        {"target read past the body", build(4, [](PatchWriter& w) { w.action(1, 4); w.raw({1, 2}); }),
         PatchResult::InvalidPatch},
        {"source copy below zero", build(2, [](PatchWriter& w) { w.action(2, 2); w.signed_number(-1); }),
         PatchResult::InvalidPatch},
        {"source copy past the end", build(4, [](PatchWriter& w) { w.action(2, 4); w.signed_number(6); }),
         PatchResult::InvalidPatch},
        {"source copy far offset", build(1, [](PatchWriter& w) { w.action(2, 1); w.signed_number(INT64_MAX); }),
         PatchResult::InvalidPatch},
        {"target copy with no output", build(1, [](PatchWriter& w) { w.action(3, 1); w.signed_number(0); }),
         PatchResult::InvalidPatch},
        {"target copy at the output end",
         build(3, [](PatchWriter& w) { w.action(0, 1); w.action(3, 2); w.signed_number(1); }),
         PatchResult::InvalidPatch},
        {"target copy below zero",
         build(3, [](PatchWriter& w) { w.action(0, 1); w.action(3, 2); w.signed_number(-1); }),
         PatchResult::InvalidPatch},
        {"output beyond the declared size", build(2, [](PatchWriter& w) { w.action(0, 3); }),
         PatchResult::InvalidPatch},
        {"output short of the declared size", build(4, [](PatchWriter& w) { w.action(0, 3); }),
         PatchResult::InvalidPatch},
        {"declared size too large", PatchWriter(source.size(), max_target_size + 1).finish(source, {}),
         PatchResult::InvalidPatch},
        {"trailing byte before the footer", trailing, PatchResult::InvalidPatch},
        {"source CRC mismatch", bad_source_crc, PatchResult::InvalidPatch},
        {"target CRC mismatch", bad_target_crc, PatchResult::InvalidPatch},
        {"patch CRC mismatch", bad_patch_crc, PatchResult::InvalidPatch},
        {"good", good, PatchResult::Success},
    };
    // clang-format on
    // A patch whose metadata runs into the footer.
    PatchWriter long_metadata(source.size(), 0, "");
    // Built with empty metadata so that byte 6 is the metadata size, right after the one-byte
    // source and target size numbers.
    Bytes metadata_patch = long_metadata.finish(source, {});
    metadata_patch[6] = 0x90; // metadata size 16, more than the rest of the body
    // Replaces the placeholder at index 5, so that entry must stay sixth in the table.
    cases[5] = {"metadata past the end", metadata_patch, PatchResult::InvalidPatch};

    for (const Case& c : cases) {
        // A marker byte that every rejected patch must leave in place.
        Bytes out = {0xEE};
        EXPECT_EQ(patch_rom(source, c.patch, out), c.expected) << c.name;
        if (c.expected != PatchResult::Success) {
            EXPECT_EQ(out, Bytes{0xEE}) << c.name;
        }
    }
    Bytes out;
    Bytes shorter(source.begin(), source.end() - 1);
    // The good patch declares an 8-byte source; a 7-byte source gets its own result code, not
    // InvalidPatch.
    EXPECT_EQ(patch_rom(shorter, good, out), PatchResult::WrongSourceSize);
}

// Mutated patches: bytes flipped, inserted, removed or the patch cut short,
// with the patch's own CRC fixed up in half of the runs so that the decoder
// sees them. None may crash; a success must produce the declared image.
TEST(BpsPatcher, MutatedPatchesNeverCrash) {
    // Fixed seed; the run count and mutation mix are deterministic.
    std::mt19937 random(77);
    auto pairs = sample_pairs();
    int successes = 0;
    for (int run = 0; run < 4000; run++) {
        // Cycles through the six pairs, each encoded afresh so mutations never accumulate.
        const Pair& pair = pairs[run % pairs.size()];
        Bytes patch = encode(pair.source, pair.target);
        int mutations = 1 + random() % 4;
        // Mutations touch only patches over 16 bytes, and at < size - 12 keeps them before the
        // footer, so the last 12 bytes are still the footer after inserts and erases.
        for (int m = 0; m < mutations && patch.size() > 16; m++) {
            size_t at = random() % (patch.size() - 12);
            switch (random() % 4) {
            case 0: patch[at] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
            case 1: patch[at] = static_cast<uint8_t>(random()); break;
            case 2: patch.insert(patch.begin() + at, static_cast<uint8_t>(random())); break;
            case 3: patch.erase(patch.begin() + at); break;
            }
        }
        // One run in eight cuts the patch to a random shorter length, which can reach into the
        // footer.
        if (random() % 8 == 0) patch.resize(random() % patch.size());
        // Even runs overwrite the last four bytes with the CRC of everything before them, so
        // mutated bodies get past the patch checksum and into the action decoder; the 16-byte
        // floor skips patches cut too short.
        if (run % 2 == 0 && patch.size() >= 16) {
            patch.resize(patch.size() - 4);
            PatchWriter::append_u32(patch, PatchWriter::crc(patch));
        }
        Bytes out = {0xEE};
        PatchResult result = patch_rom(pair.source, patch, out);
        if (result == PatchResult::Success) {
            successes++;
            // An accepted patch must produce an image with the target's CRC.
            EXPECT_EQ(PatchWriter::crc(out), PatchWriter::crc(pair.target)) << run;
        } else {
            EXPECT_EQ(out, Bytes{0xEE}) << run;
        }
    }
    // At least one of the 4000 runs must be rejected.
    EXPECT_LT(successes, 4000);
}

} // namespace
} // namespace morvex::patcher
