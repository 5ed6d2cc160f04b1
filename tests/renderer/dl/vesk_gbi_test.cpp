/*
 * Checks how GBIManager picks a microcode record by hashing a text segment and a data segment held
 * in a seeded fake RDRAM. Each test builds text and data GBISegment tables whose hashes are XXH3
 * digests of fixed regions, builds a manager from them and calls getGBIForUCode. It then checks
 * which per-ucode slot comes back, what went to stdout and stderr, and which registered setup
 * hooks ran. The fixture fills three regions with random bytes once per test, and putN64 writes
 * guest strings in the byte order the manager reads them back in.
 */
#include <gtest/gtest.h>
#include <xxhash.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "morvex_test/guest_memory.h"
#include "vesk_dl/vesk_gbi.h"
#include "vesk_dl/vesk_gbi_database.h"

using namespace Vesk;

namespace {

// The regions are 0x10000 apart and each is filled for 0x2000 bytes, so no two overlap and
// equal-sized digests at different addresses differ.
constexpr uint32_t TextAddress = 0x100000;
constexpr uint32_t OtherTextAddress = 0x110000;
constexpr uint32_t DataAddress = 0x120000;

struct Recognition : ::testing::Test {
    morvex::test::Rdram rdram;
    uint8_t* base = rdram.base();

    Recognition() {
        // A fixed seed keeps every digest the same on every run; the bytes only need to differ
        // from region to region.
        std::mt19937 random(1234);
        for (uint32_t a : {TextAddress, OtherTextAddress, DataAddress}) {
            for (uint32_t i = 0; i < 0x2000; i++) base[a + i] = uint8_t(random());
        }
    }

    // Tables are keyed with the same XXH3 digest, so tests build matching hashes here instead of
    // writing constants.
    uint64_t digest(uint32_t address, uint32_t size) const { return XXH3_64bits(base + address, size); }

    // Writes text in N64 byte order (byte k at address + k, XOR 3 in RDRAM).
    void putN64(uint32_t address, const std::string& text) {
        // For example, text[0] written at 0x130020 lands at host byte 0x130023, and text[3] lands
        // at 0x130020.
        for (size_t k = 0; k < text.size(); k++) base[(address + k) ^ 3] = uint8_t(text[k]);
    }
};

// Only the name and ucode are set and the rest is zero; tests tell records apart by pointer or by
// the ucode of the slot they produce.
GBIInstance record(GBIUCode ucode, const char* name = "test") { return {name, ucode, 0, 0, 0, 0, 0}; }

} // namespace

// For text and then data, the side under test gets one matching entry per distinct builtin size,
// and the other side gets one 64-byte entry that lists every record.
TEST_F(Recognition, StreamingDigestsEqualOneShotAtEveryDatabaseSize) {
    for (bool text : {true, false}) {
        SCOPED_TRACE(text ? "text" : "data");
        std::set<uint32_t> sizes;
        // The set drops duplicate sizes and sorts them ascending, so ordered[i] is the i-th
        // smallest size.
        for (const GBISegment& s : text ? builtinTextSegments() : builtinDataSegments()) sizes.insert(s.size);
        const std::vector<uint32_t> ordered(sizes.begin(), sizes.end());
        // records[i] pairs with ordered[i]; records is never resized after this, so the pointers
        // in all stay valid.
        std::vector<GBIInstance> records(ordered.size(), record(GBIUCode::F3DEX));
        std::vector<const GBIInstance*> all;
        for (const GBIInstance& r : records) all.push_back(&r);

        const uint32_t address = text ? TextAddress : DataAddress;
        const uint32_t otherAddress = text ? DataAddress : TextAddress;
        std::vector<GBISegment> perSize;
        // Listed from the largest down so that the manager's sort is exercised.
        for (size_t i = ordered.size(); i-- > 0;)
            perSize.push_back({ordered[i], digest(address, ordered[i]), {&records[i]}});
        // Because this entry lists every record, whichever size matches on the other side always
        // shares a record with it.
        const std::vector<GBISegment> single = {{64, digest(otherAddress, 64), all}};

        // Spoiling the digests from the largest size down must move the match one
        // size shorter each time: each prefix digest is checked on its own.
        for (size_t spoiled = 0; spoiled < ordered.size(); spoiled++) {
            // Pass k sees the k largest entries spoiled, because perSize runs from the largest
            // size down; entry k still matches, so a record is found on every pass.
            GBIManager manager(text ? std::span<const GBISegment>(perSize) : std::span<const GBISegment>(single),
                               text ? std::span<const GBISegment>(single) : std::span<const GBISegment>(perSize));
            GBI* gbi = manager.getGBIForUCode(base, TextAddress, DataAddress);
            ASSERT_NE(gbi, nullptr) << spoiled;
            EXPECT_EQ(gbi->ucode, GBIUCode::F3DEX);
            // XOR with 1 changes the stored hash, so that entry can no longer equal its digest.
            perSize[spoiled].hash ^= 1;
        }
        GBIManager none(text ? std::span<const GBISegment>(perSize) : std::span<const GBISegment>(single),
                        text ? std::span<const GBISegment>(single) : std::span<const GBISegment>(perSize));
        // With every per-size hash spoiled nothing matches; stderr is captured only to keep the
        // diagnostic out of the test output.
        testing::internal::CaptureStderr();
        EXPECT_EQ(none.getGBIForUCode(base, TextAddress, DataAddress), nullptr);
        testing::internal::GetCapturedStderr();
    }
}

// Both 0x1630 and 0x1390 prefixes match and the longer one is taken, so a and b lose even though b
// is in the data list. The 0x1234 entry never matches. Of c and d, both are shared, and d, which
// comes later in the text entry, wins even though c comes later in the data list.
TEST_F(Recognition, LongestTextPrefixAndLastSharedRecordWin) {
    const GBIInstance a = record(GBIUCode::F3D), b = record(GBIUCode::F3DEX), c = record(GBIUCode::F3DEX2),
                      d = record(GBIUCode::S2DEX2), e = record(GBIUCode::L3DEX2);
    const std::vector<GBISegment> text = {
        {0x1630, digest(TextAddress, 0x1630), {&c, &d}},
        {0x1390, digest(TextAddress, 0x1390), {&a, &b}},
        {0x1630, 0x1234, {&e}},
    };
    const std::vector<GBISegment> data = {{0x420, digest(DataAddress, 0x420), {&b, &d, &c}}};
    GBIManager manager(text, data);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    GBI* gbi = manager.getGBIForUCode(base, TextAddress, DataAddress);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_NE(gbi, nullptr);
    EXPECT_EQ(gbi->ucode, GBIUCode::S2DEX2);
    // The result is the manager's slot for that ucode, not a pointer to the record.
    EXPECT_EQ(gbi, &manager.slot(GBIUCode::S2DEX2));
}

// Two equal-sized text entries at different addresses give two records of one ucode. The slot
// object is reused, and pointLighting follows the record recognised last: 0, then 1, then 0 again.
TEST_F(Recognition, FlagsBelongToTheSlotAndTakeTurns) {
    const std::vector<GBISegment> text = {
        {0x40, digest(TextAddress, 0x40), {&F3DEX2_FIFO_2_08}},
        {0x40, digest(OtherTextAddress, 0x40), {&F3DEX2_FIFO_2_08_PL}},
    };
    const std::vector<GBISegment> data = {{0x40, digest(DataAddress, 0x40), {&F3DEX2_FIFO_2_08, &F3DEX2_FIFO_2_08_PL}}};
    GBIManager manager(text, data);
    GBI* first = manager.getGBIForUCode(base, TextAddress, DataAddress);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->pointLighting, 0);
    GBI* second = manager.getGBIForUCode(base, OtherTextAddress, DataAddress);
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->pointLighting, 1);
    EXPECT_EQ(manager.getGBIForUCode(base, TextAddress, DataAddress)->pointLighting, 0);
}

namespace {

// The hooks are plain function pointers with no context, so they log into this global.
std::vector<std::string> setupCalls;

// The hook installs a 0xE9 handler so that a family hook running afterwards can show it saw this
// one run first.
void recordRDPSetup(GBI* gbi, bool hle) {
    setupCalls.push_back("rdp " + std::to_string(uint32_t(gbi->ucode)) + (hle ? " hle" : " raw"));
    gbi->map[0xE9] = [](State*, DisplayList**) {};
}

void recordF3DEX2Setup(GBI* gbi) {
    // Logs 1 only if the RDP hook has already filled 0xE9 in the same GBI.
    setupCalls.push_back("f3dex2 " + std::to_string(gbi->map[0xE9] != nullptr));
    gbi->setConstants(GBIConstantStyle::F3DEX2);
}

} // namespace

// The expected log reads as follows: the first F3DEX2 recognition runs the RDP hook and then the
// family hook, and the repeat adds nothing. Each of the two S2D recognitions adds an RDP entry,
// and the two getGBIForRDP calls add a single raw entry between them.
TEST_F(Recognition, FamiliesAreSetUpOnceOnFirstRecognition) {
    registerGBIRDPSetup(recordRDPSetup);
    registerGBIFamilySetup(GBIUCode::F3DEX2, recordF3DEX2Setup);
    // Cleared after registering, so the log holds only what the calls below trigger.
    setupCalls.clear();
    const std::vector<GBISegment> text = {
        {0x40, digest(TextAddress, 0x40), {&F3DEX2_FIFO_2_08}},
        {0x40, digest(OtherTextAddress, 0x40), {&S2D}},
    };
    const std::vector<GBISegment> data = {{0x40, digest(DataAddress, 0x40), {&F3DEX2_FIFO_2_08, &S2D}}};
    GBIManager manager(text, data);
    GBI* f3dex2 = manager.getGBIForUCode(base, TextAddress, DataAddress);
    manager.getGBIForUCode(base, TextAddress, DataAddress);
    ASSERT_NE(f3dex2, nullptr);
    EXPECT_EQ(f3dex2->constants.at(F3DENUM::G_MTX_PROJECTION), 4u);
    EXPECT_EQ(f3dex2->constants.at(F3DENUM::G_SHADING_SMOOTH), 0x200000u);
    // The F3DEX2 style gives this slot exactly 11 constants.
    EXPECT_EQ(f3dex2->constants.size(), 11u);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    GBI* unsupported = manager.getGBIForUCode(base, OtherTextAddress, DataAddress);
    manager.getGBIForUCode(base, OtherTextAddress, DataAddress);
    EXPECT_EQ(testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(unsupported, &manager.slot(GBIUCode::Unsupported));
    EXPECT_EQ(unsupported->map[0xE9] != nullptr, true);
    EXPECT_TRUE(unsupported->constants.empty());

    EXPECT_EQ(manager.getGBIForRDP(), manager.getGBIForRDP());
    EXPECT_EQ(manager.getGBIForRDP()->ucode, GBIUCode::RDP);
    const std::vector<std::string> expected = {"rdp 7 hle", "f3dex2 1", "rdp 0 hle", "rdp 0 hle", "rdp 1 raw"};
    EXPECT_EQ(setupCalls, expected);
    // Puts the real hooks back so later tests do not log into setupCalls or get the test
    // constants.
    registerBuiltinGBIFamilies();

    // A bare GBI with the F3D style gets values that differ from F3DEX2 for the same names, for
    // example 4 for G_MTX_PUSH rather than for G_MTX_PROJECTION.
    GBI f3d;
    f3d.setConstants(GBIConstantStyle::F3D);
    EXPECT_EQ(f3d.constants.at(F3DENUM::G_CULL_BOTH), 0x3000u);
    EXPECT_EQ(f3d.constants.at(F3DENUM::G_MTX_PUSH), 4u);
}

// The text side matches only record a at 0x40, and its 0x80 entry never matches because of the ~0
// hash. The data side matches only b, so no record is shared and the shared-GBI error is printed.
// Stdout carries one hash line, for the 0x80 size whose hash did not match.
TEST_F(Recognition, DiagnosticLines) {
    const GBIInstance a = record(GBIUCode::F3D), b = record(GBIUCode::F3DEX);
    const std::vector<GBISegment> text = {{0x40, digest(TextAddress, 0x40), {&a}}, {0x80, ~0ull, {&a}}};
    const std::vector<GBISegment> data = {{0x40, digest(DataAddress, 0x40), {&b}}};
    GBIManager manager(text, data);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(manager.getGBIForUCode(base, TextAddress, DataAddress), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unable to find a GBI that is shared between the text and data segment. Is the GBI database "
              "configured incorrectly?\n");
    // The expected line is 39 characters plus the terminator, so 64 bytes is enough.
    char hashLine[64];
    std::snprintf(hashLine, sizeof(hashLine), "HASH: 0x%016llXULL SIZE: 0x80\n",
                  (unsigned long long)digest(TextAddress, 0x80));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), hashLine);

    const char* notFound =
        "Unable to find a matching GBI in the current database. This game is not supported in HLE.\n";
    struct Case {
        const char* name;
        std::string n64Name;
        std::string expected;
        // clang-format off
    } cases[] = {
        {"no name", "", notFound},
        {"F3DEX2", "RSP Gfx ucode F3DEX       fifo 2.08  Yoshitaka Yasumoto 1999 Nintendo.\n",
         std::string(notFound) +
             "Detected name in data: RSP Gfx ucode F3DEX       fifo 2.08  Yoshitaka Yasumoto 1999 Nintendo.\n"
             "Detected text size is 0x1389\nEstimated data size is 0x420\n"},
        {"S2DEX2", std::string("RSP Gfx ucode S2DEX  fifo 2.08  Yoshitaka Yasumoto 1999 Nintendo.") + '\0',
         std::string(notFound) +
             "Detected name in data: RSP Gfx ucode S2DEX  fifo 2.08  Yoshitaka Yasumoto 1999 Nintendo.\n"
             "Detected text size is 0xF31\n"},
        {"other", "RSP SW Version: 2.0D, 04-01-96\n", std::string(notFound) + "Detected name in data: RSP SW Version: 2.0D, 04-01-96\n"},
    };
    // clang-format on
    const uint32_t unknownData = 0x130000;
    // Each case starts from zeroed data, a name at +0x20 and the same size fields. The expected
    // text sizes equal word plus halfword plus 1: 0x1000 + 0x388 + 1 = 0x1389 for the F3DEX name,
    // and 0xE00 + 0x130 + 1 = 0xF31 for the S2DEX name. The other name gets no size lines.
    for (const Case& c : cases) {
        std::memset(base + unknownData, 0, 0x800);
        putN64(unknownData + 0x20, c.n64Name);
        uint32_t word = 0x1000;
        std::memcpy(base + unknownData + 0x410, &word, 4);
        uint16_t half = 0x388;
        // XOR 2 swaps the two halves of a 32-bit word, which is where a 16-bit guest value sits;
        // the 32-bit words are stored at aligned addresses and need no swap.
        std::memcpy(base + ((unknownData + 0x414) ^ 2), &half, 2);
        half = 0x420;
        std::memcpy(base + ((unknownData + 0x380) ^ 2), &half, 2);
        word = 0xE00;
        std::memcpy(base + unknownData + 0x31C, &word, 4);
        half = 0x130;
        std::memcpy(base + ((unknownData + 0x320) ^ 2), &half, 2);
        // Built anew for each case, so no slot state from an earlier case carries over.
        GBIManager fresh(text, data);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(fresh.getGBIForUCode(base, TextAddress, unknownData), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected) << c.name;
        testing::internal::GetCapturedStdout();
    }
}
