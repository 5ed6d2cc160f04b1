/*
 * Tests the mod heap that lives in guest RDRAM and is reached through the morvex_alloc and
 * morvex_free exports. A fixture owns an RDRAM image and a CPU context, passing sizes and
 * addresses in r4 and reading results from r2 as translated code would. HeapWalker reads the
 * allocator's record and fragment headers straight from memory and checks tiling, links,
 * power-of-two sizes, bins and totals, independently of the allocator's own invariant check. The
 * tests cover the heap start and its rounding, fragment sizing, merging on free, refused requests
 * and starts, foreign frees, export registration, and a long random sequence checked against a
 * shadow model.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <map>
#include <random>

#include "morvex/base_exports.h"
#include "morvex/heap.h"
#include "morvex/o1heap.h"
#include "morvex_test/guest_memory.h"

namespace morvex::test {
namespace {

// Reads the heap's record and fragment headers as laid out in RDRAM (host-order
// fields at offsets from the region start) and checks the allocator's
// invariants from the outside.
class HeapWalker {
public:
    HeapWalker(uint8_t* region) : region_(region) {}

    // Reads a 32-bit field in host byte order at a byte offset from the region start; memcpy
    // places no alignment requirement on the offset.
    uint32_t field(uint32_t offset) const {
        uint32_t value;
        std::memcpy(&value, region_ + offset, sizeof(value));
        return value;
    }
    uint32_t capacity() const { return field(136); }
    uint32_t allocated() const { return field(140); }

    struct Fragment {
        uint32_t offset, size;
        bool used;
    };
    // Follows next links from the first fragment at offset 160 until a 0 link, reading each size
    // at +8 and the used flag at +12.
    std::vector<Fragment> fragments() const {
        std::vector<Fragment> list;
        for (uint32_t f = 160; f != 0; f = field(f)) {
            list.push_back({f, field(f + 8), region_[f + 12] != 0});
        }
        return list;
    }

    // Returns an empty string when every invariant holds, else what broke.
    std::string check() const {
        // Fragments must tile from 160 to 160 + capacity with back links at +4, every size a
        // multiple of 32 and at least 32, used sizes powers of two summing to allocated, and no
        // two free fragments adjacent.
        auto list = fragments();
        uint32_t expected_offset = 160;
        uint32_t expected_prev = 0;
        uint32_t used_total = 0;
        std::map<uint32_t, uint32_t> free_fragments; // offset -> size
        for (size_t i = 0; i < list.size(); i++) {
            const Fragment& f = list[i];
            if (f.offset != expected_offset) return "fragments do not tile at " + std::to_string(f.offset);
            if (field(f.offset + 4) != expected_prev) return "prev link broken at " + std::to_string(f.offset);
            if (f.size < 32 || f.size % 32 != 0) return "bad size at " + std::to_string(f.offset);
            if (f.used) {
                if (!std::has_single_bit(f.size)) return "used size not a power of two";
                used_total += f.size;
            } else {
                // A free fragment right after a free one means a merge was missed.
                if (i > 0 && !list[i - 1].used) return "two free neighbours at " + std::to_string(f.offset);
                free_fragments[f.offset] = f.size;
            }
            expected_prev = f.offset;
            expected_offset = f.offset + f.size;
        }
        if (expected_offset != 160 + capacity()) return "fragments do not end at the capacity";
        if (used_total != allocated()) return "allocated does not match the used fragments";
        size_t binned = 0;
        // Bit b of the mask at offset 128 must be set exactly when bin b, whose head is at b * 4,
        // is non-empty.
        uint32_t mask = field(128);
        for (uint32_t b = 0; b < 32; b++) {
            uint32_t head = field(b * 4);
            if (((mask >> b) & 1) != (head != 0)) return "mask disagrees with bin " + std::to_string(b);
            uint32_t prev = 0;
            for (uint32_t f = head; f != 0; f = field(f + 16)) {
                auto found = free_fragments.find(f);
                if (found == free_fragments.end()) return "bin holds a fragment that is not free";
                // Bin index is floor(log2(size / 32)): a 96-byte free fragment gives 96 / 32 = 3,
                // bit_width 2, so bin 1.
                if (std::bit_width(found->second / 32) - 1 != b) return "fragment in the wrong bin";
                if (field(f + 20) != prev) return "free-list back link broken";
                prev = f;
                binned++;
            }
        }
        // Catches a free fragment that no bin walk reached.
        if (binned != free_fragments.size()) return "a free fragment is in no bin";
        return {};
    }

private:
    uint8_t* region_;
};

class Heap : public ::testing::Test {
protected:
    // The export takes the size in r4 and returns the address in r2 sign-extended to 64 bits; the
    // low 32 bits are the guest address, and 0 means failure.
    uint32_t mod_alloc(uint32_t size) {
        ctx_->r4 = size;
        morvex_alloc(rdram_.base(), ctx_.get());
        return static_cast<uint32_t>(ctx_->r2);
    }
    void mod_free(uint32_t address) {
        // Addresses go in sign-extended, as a 64-bit guest register would hold them.
        ctx_->r4 = sext32(address);
        morvex_free(rdram_.base(), ctx_.get());
    }
    HeapWalker walker(uint32_t start) const { return HeapWalker(rdram_.host(start)); }

    Rdram rdram_;
    std::unique_ptr<morvex_context> ctx_ = make_context();
};

TEST_F(Heap, StartsAfterTheModsAndServesTheFirstBlock) {
    testing::internal::CaptureStdout();
    ASSERT_TRUE(init_heap(rdram_.base(), 0x81000000u));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Initializing morvex heap at offset 0x01000000 with size 0x1F000000\n");
    // First payload: 0x81000000 + 160 for the record + 16 for the fragment header = 0x810000B0; a
    // 1-byte request takes the 32-byte minimum fragment.
    EXPECT_EQ(mod_alloc(1), 0x810000B0u);
    EXPECT_EQ(ctx_->r2, 0xFFFFFFFF810000B0ull);
    EXPECT_EQ(walker(0x81000000u).allocated(), 32u);
    EXPECT_EQ(walker(0x81000000u).check(), "");
}

TEST_F(Heap, UnalignedStartIsRoundedUp) {
    testing::internal::CaptureStdout();
    // 0x81000001 rounds up to the next 16-byte boundary, 0x81000010, and the size shrinks so the
    // heap still ends at 0xA0000000.
    ASSERT_TRUE(init_heap(rdram_.base(), 0x81000001u));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Initializing morvex heap at offset 0x01000010 with size 0x1EFFFFF0\n");
}

TEST_F(Heap, RequestsTakePowerOfTwoFragments) {
    testing::internal::CaptureStdout();
    init_heap(rdram_.base(), 0x81000000u);
    testing::internal::GetCapturedStdout();
    struct Row {
        uint32_t request, fragment;
    };
    // Fragment size is the request plus a 16-byte header rounded up to a power of two, at least
    // 32: 17 + 16 = 33 gives 64, 240 + 16 = 256 stays 256, 241 + 16 = 257 gives 512.
    for (Row row : {Row{16, 32}, Row{17, 64}, Row{113, 256}, Row{240, 256}, Row{241, 512}}) {
        uint32_t before = walker(0x81000000u).allocated();
        ASSERT_NE(mod_alloc(row.request), 0u);
        EXPECT_EQ(walker(0x81000000u).allocated() - before, row.fragment) << row.request;
    }
    EXPECT_EQ(walker(0x81000000u).check(), "");
}

TEST_F(Heap, FreeingMergesNeighbours) {
    testing::internal::CaptureStdout();
    init_heap(rdram_.base(), 0x81000000u);
    testing::internal::GetCapturedStdout();
    // Each 100-byte request takes a 128-byte fragment, so a and b together span 256 bytes.
    uint32_t a = mod_alloc(100), b = mod_alloc(100), c = mod_alloc(100);
    HeapWalker heap = walker(0x81000000u);
    // With b already free, freeing a must merge a's fragment with its free right neighbour.
    mod_free(b);
    mod_free(a);
    auto fragments = heap.fragments();
    ASSERT_GE(fragments.size(), 3u);
    EXPECT_FALSE(fragments[0].used);
    EXPECT_EQ(fragments[0].size, 256u) << "A and B merged into one free fragment";
    EXPECT_TRUE(fragments[1].used);
    // Freeing c leaves nothing used, so all free space must merge into one fragment of the whole
    // capacity.
    mod_free(c);
    fragments = heap.fragments();
    ASSERT_EQ(fragments.size(), 1u);
    EXPECT_EQ(fragments[0].size, heap.capacity());
    EXPECT_EQ(heap.check(), "");
}

TEST_F(Heap, ZeroAndOversizedRequests) {
    testing::internal::CaptureStdout();
    init_heap(rdram_.base(), 0x81000000u);
    testing::internal::GetCapturedStdout();
    auto* instance = reinterpret_cast<O1HeapInstance*>(rdram_.host(0x81000000u));
    uint32_t capacity = o1heapGetDiagnostics(instance).capacity;
    // A zero-size request returns 0 without counting as out of memory.
    EXPECT_EQ(mod_alloc(0), 0u);
    EXPECT_EQ(o1heapGetDiagnostics(instance).oom_count, 0u);
    // capacity - 15 plus the 16-byte header exceeds the capacity, so the request fails and the OOM
    // count rises to 1.
    EXPECT_EQ(mod_alloc(capacity - 15), 0u);
    EXPECT_EQ(o1heapGetDiagnostics(instance).oom_count, 1u);
    EXPECT_EQ(alloc(rdram_.base(), size_t{1} << 32), nullptr) << "sizes above 4 GiB are refused, not truncated";
    EXPECT_EQ(alloc(rdram_.base(), (size_t{1} << 32) + 16), nullptr);
    EXPECT_TRUE(o1heapDoInvariantsHold(instance));
}

TEST_F(Heap, StartsWithNoRoomAreRefused) {
    // None of these starts is accepted; for example 0x9FFFFF41 rounds up to 0x9FFFFF50, leaving
    // 176 bytes below 0xA0000000, short of the 192 that the record and one 32-byte fragment need.
    const uint32_t refused[] = {0xA0000000u, 0x9FFFFFF0u, 0x9FFFFF41u, 0x00001000u, 0xFFFFFFF0u};
    for (uint32_t start : refused) {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(init_heap(rdram_.base(), start)) << std::hex << start;
        testing::internal::GetCapturedStdout();
        // After a refused start there is no heap to serve from, so allocation returns 0.
        EXPECT_EQ(mod_alloc(16), 0u);
    }
    testing::internal::CaptureStdout();
    // 0x9FFFFF40 + 160 + 32 = 0xA0000000, so the only fragment's payload sits at 0x9FFFFF40 + 176
    // = 0x9FFFFFF0.
    EXPECT_TRUE(init_heap(rdram_.base(), 0x9FFFFF40u)) << "exactly the record and one fragment";
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(mod_alloc(16), 0x9FFFFFF0u);
}

TEST_F(Heap, ForeignAddressesAreIgnoredByTheExport) {
    testing::internal::CaptureStdout();
    init_heap(rdram_.base(), 0x81000000u);
    testing::internal::GetCapturedStdout();
    uint32_t block = mod_alloc(64);
    // Null, below the heap, inside the record, past the end, and inside a live block: each free is
    // ignored, so the 128-byte fragment of the 64-byte block stays counted.
    for (uint32_t address : {0u, 0x80000400u, 0x81000010u, 0xA0000000u, block + 4}) {
        mod_free(address);
    }
    EXPECT_EQ(walker(0x81000000u).allocated(), 128u);
    mod_free(block);
    EXPECT_EQ(walker(0x81000000u).allocated(), 0u);
}

TEST_F(Heap, ExportsAreRegisteredByName) {
    register_heap_exports();
    EXPECT_EQ(overlays::get_base_export("morvex_alloc"), &morvex_alloc);
    EXPECT_EQ(overlays::get_base_export("morvex_free"), &morvex_free);
}

// Random allocations and frees on a 64 KiB heap, checked against a shadow model
// of the live blocks (no overlap, inside the heap, contents kept) with the
// invariants verified after every step.
TEST_F(Heap, RandomSequenceAgreesWithShadowModel) {
    // 0xA0000000 - 0x9FFF0000 is 64 KiB, small enough that requests of up to 9000 bytes soon
    // exhaust it.
    const uint32_t start = 0x9FFF0000u;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(init_heap(rdram_.base(), start));
    testing::internal::GetCapturedStdout();
    HeapWalker heap = walker(start);
    auto* instance = reinterpret_cast<O1HeapInstance*>(rdram_.host(start));

    std::map<uint32_t, uint32_t> live; // address -> requested size
    std::mt19937 random(99);
    uint64_t failures = 0;
    for (int step = 0; step < 3000; step++) {
        // Allocates about 55% of the time, and always when nothing is live so a free always has a
        // victim.
        bool do_alloc = live.empty() || random() % 100 < 55;
        if (do_alloc) {
            uint32_t size = 1 + random() % (random() % 8 == 0 ? 9000 : 300);
            uint32_t address = mod_alloc(size);
            if (address == 0) {
                failures++;
            } else {
                ASSERT_EQ(address % 16, 0u);
                // start + 176 is the lowest payload address: the record plus one fragment header.
                ASSERT_GE(address, start + 176);
                ASSERT_LE(uint64_t{address} + size, uint64_t{start} + 160 + heap.capacity());
                auto after = live.lower_bound(address);
                if (after != live.end()) {
                    ASSERT_LE(address + size, after->first) << "overlaps the next block";
                }
                if (after != live.begin()) {
                    auto before = std::prev(after);
                    ASSERT_LE(before->first + before->second, address) << "overlaps the previous block";
                }
                // Fills each block with a byte taken from its address and checks it again just
                // before the block is freed, so any allocator write into a live block shows up.
                std::memset(rdram_.host(address), static_cast<int>(address >> 4) & 0xFF, size);
                live[address] = size;
            }
        } else {
            auto victim = live.begin();
            std::advance(victim, random() % live.size());
            const uint8_t* bytes = rdram_.host(victim->first);
            for (uint32_t i = 0; i < victim->second; i++) {
                ASSERT_EQ(bytes[i], (victim->first >> 4) & 0xFF) << "block contents changed";
            }
            mod_free(victim->first);
            live.erase(victim);
        }
        ASSERT_EQ(heap.check(), "") << "step " << step;
        ASSERT_TRUE(o1heapDoInvariantsHold(instance)) << "step " << step;
        uint32_t expected_allocated = 0;
        for (auto [address, size] : live) {
            // Mirrors the fragment sizing: the request plus the 16-byte header, rounded up to a
            // power of two.
            expected_allocated += std::bit_ceil(size + 16);
        }
        ASSERT_EQ(heap.allocated(), expected_allocated);
        // Every failed request here had a nonzero size, so each must have been counted as one OOM.
        ASSERT_EQ(o1heapGetDiagnostics(instance).oom_count, failures);
    }
    EXPECT_GT(failures, 0u) << "the sequence should reach out-of-memory";
}

} // namespace
} // namespace morvex::test
