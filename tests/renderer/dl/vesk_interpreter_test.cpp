/*
 * Checks how Interpreter walks display lists and decodes raw RDP command streams in a fake RDRAM.
 * The fixture seeds four regions with random bytes and builds tables in which TextAddress is
 * recognised as a test F3D record and UnsupportedTextAddress as an Unsupported one. It registers a
 * small test command family, a raw RDP hook and an extended handler, then builds an Interpreter
 * and a State and links them through FakeServices. Handlers append to the global seen list, which
 * tests compare with expected sequences, and the fixture's destructor restores the builtin hooks.
 */
#include <gtest/gtest.h>
#include <xxhash.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "morvex/rdram.h"
#include "morvex_test/guest_memory.h"
#include "vesk_dl/vesk_gbi_f3d.h"
#include "vesk_dl/vesk_interpreter.h"
#include "vesk_dl/vesk_state.h"
#include "vesk_fakes.h"

using namespace Vesk;

namespace {

// The seeded regions are 0x100 bytes long and 0x2000 apart; UnknownTextAddress has no table entry,
// so it is never recognised.
constexpr uint32_t TextAddress = 0x1000;
constexpr uint32_t DataAddress = 0x3000;
constexpr uint32_t UnknownTextAddress = 0x5000;
constexpr uint32_t UnsupportedTextAddress = 0x7000;
constexpr uint32_t ListAddress = 0x20000;
constexpr uint32_t SubListAddress = 0x30000;

// What the test handlers saw, in order.
std::vector<std::string> seen;
// reset adds 1 and resetFromLoad adds 100, so one total tells how many of each ran; for example,
// 102 is one resetFromLoad and two resets.
uint32_t resets = 0;
// The data address used by the list's own load command; the fixture resets it for each test.
uint32_t loadDataAddress = DataAddress;

uint8_t* rdramOf(State* state) { return state->rdram; }

// A minimal command family: record, call/branch, end-of-list, microcode load.
void recordCommand(State*, DisplayList** dl) { seen.push_back("cmd " + std::to_string((*dl)->w1)); }

void familyNoOp(State*, DisplayList**) { seen.push_back("family E0"); }

// Returns to the command after the matching call; an End at the top level ends the walk, as the
// first test shows.
void endList(State* state, DisplayList** dl) { *dl = state->popReturnAddress(); }

void callList(State* state, DisplayList** dl) {
    // Masking keeps 24 bits on an 8-byte boundary, so w1 = 0x30000 targets host rdram + 0x30000.
    DisplayList* target = reinterpret_cast<DisplayList*>(rdramOf(state) + ((*dl)->w1 & 0xFFFFF8));
    // A zero parameter byte makes a call that pushes a return address; Branch sets it to 1, so
    // nothing is pushed.
    if ((*dl)->p0(16, 8) == 0) {
        state->pushReturnAddress(*dl);
    }
    *dl = target - 1;
}

void loadMicrocode(State* state, DisplayList** dl) {
    // Recognition starts from inside a running list, here with false as the last argument.
    state->external.interpreter->loadUCodeGBI((*dl)->w1, loadDataAddress, false);
}

void testFamilySetup(GBI* gbi) {
    gbi->map[0x01] = recordCommand;
    gbi->map[0x06] = callList;
    // The family's own branch goes through the real runDl, so it takes the RSP segment table path.
    gbi->map[0x07] = GBI_F3D::runDl;
    gbi->map[0xB8] = endList;
    gbi->map[0xAF] = loadMicrocode;
    gbi->map[0xE0] = familyNoOp;
    gbi->reset = [](State*) { resets++; };
    gbi->resetFromLoad = [](State*) { resets += 100; };
}

void extendedOp(State*, DisplayList** dl) { seen.push_back("extended " + std::to_string((*dl)->w1)); }

// Raw RDP handlers record the opcode and every word of the command.
void recordRaw(State* state, DisplayList** dl) {
    const uint32_t opcode = (*dl)->commandByte() & 0x3F;
    std::string text = "rdp " + std::to_string(opcode);
    const uint32_t* words = reinterpret_cast<const uint32_t*>(*dl);
    // commandLengths counts 8-byte commands, so twice that many 32-bit words are logged; a
    // 4-command triangle logs 8 words.
    for (uint32_t i = 0; i < state->rdp->commandLengths[opcode] * 2u; i++) text += " " + std::to_string(words[i]);
    seen.push_back(text);
}

void rawSetup(GBI* gbi, bool hle) {
    // Only the raw RDP GBI gets recordRaw on all 64 opcodes; the HLE side keeps its map unchanged.
    if (!hle) {
        for (uint32_t op = 0; op < 64; op++) gbi->map[op] = recordRaw;
    }
}

const GBIInstance TestF3D{"test F3D", GBIUCode::F3D, 0, 0, 0, 0, 0};
const GBIInstance TestUnsupported{"test S2D", GBIUCode::Unsupported, 0, 0, 0, 0, 0};
// Reached only through an entry whose hash is ~0, so it never matches; its small size only makes
// recognition print one hash line.
const GBIInstance Placeholder{"placeholder", GBIUCode::F3D, 0, 0, 0, 0, 0};

struct InterpreterFixture : ::testing::Test {
    morvex::test::Rdram memory;
    uint8_t* base = memory.base();
    uint32_t miRegister = 0;
    std::vector<GBISegment> text;
    std::vector<GBISegment> data;
    std::unique_ptr<Interpreter> interpreter;
    std::unique_ptr<State> state;
    test::FakeServices services;

    InterpreterFixture() {
        seen.clear();
        resets = 0;
        loadDataAddress = DataAddress;
        std::mt19937 random(99);
        for (uint32_t a : {TextAddress, DataAddress, UnknownTextAddress, UnsupportedTextAddress}) {
            for (uint32_t i = 0; i < 0x100; i++) base[a + i] = uint8_t(random());
        }
        // Each digest covers the first 0x40 of the region's seeded bytes.
        text = {{0x40, XXH3_64bits(base + TextAddress, 0x40), {&TestF3D}},
                {0x40, XXH3_64bits(base + UnsupportedTextAddress, 0x40), {&TestUnsupported}}};
        data = {{0x40, XXH3_64bits(base + DataAddress, 0x40), {&TestF3D, &TestUnsupported}}};
        registerGBIFamilySetup(GBIUCode::F3D, testFamilySetup);
        registerGBIRDPSetup(rawSetup);
        registerGBIExtended(extendedOp);
        interpreter = std::make_unique<Interpreter>(text, data);
        // rdramSize, which later tests use as the end of usable memory, comes from the committed
        // size given here.
        state = std::make_unique<State>(State::Core{base, morvex::rdram_committed_size, &miRegister, nullptr});
        // The interpreter is linked in through the external services, so list handlers reach it
        // via state->external.interpreter.
        state->setup(services.external(interpreter.get()));
        interpreter->setup(state.get());
        state->rdp->setGBI();
    }

    // Restores the builtin families, RDP hook and extended handler that the constructor replaced,
    // so other tests do not run the test handlers.
    ~InterpreterFixture() override { registerBuiltinGBIFamilies(); }

    void put(uint32_t address, std::initializer_list<std::pair<uint32_t, uint32_t>> commands) {
        for (const auto& [w0, w1] : commands) {
            // Words are stored in host order, two per 8-byte command.
            std::memcpy(base + address, &w0, 4);
            std::memcpy(base + address + 4, &w1, 4);
            address += 8;
        }
    }

    DisplayList* at(uint32_t address) { return reinterpret_cast<DisplayList*>(base + address); }

    // Passes both the guest address, which the diagnostics print, and the host pointer the walk
    // reads.
    void run(uint32_t address) { interpreter->processDisplayLists(address, at(address)); }
};

// The opcode is the top byte of w0; the tests' parameters go in the byte below it.
constexpr uint32_t Record = 0x01000000;
constexpr uint32_t Call = 0x06000000;
constexpr uint32_t Branch = 0x06010000;
// The family's own branch, its target through the RSP's segment table.
constexpr uint32_t RSPBranch = 0x07010000;
constexpr uint32_t End = 0xB8000000;
constexpr uint32_t Load = 0xAF000000;

} // namespace

// An End as the first command stops before Record 99. A call returns and runs cmd 2, while a
// branch does not. The counter reads 3 because each of the three run() calls counts once.
TEST_F(InterpreterFixture, WalksCallsAndBranches) {
    interpreter->loadUCodeGBI(TextAddress, DataAddress, true);
    ASSERT_NE(interpreter->currentGBI, nullptr);

    put(ListAddress, {{End, 0}, {Record, 99}});
    run(ListAddress);
    EXPECT_TRUE(seen.empty());

    put(SubListAddress, {{Record, 10}, {End, 0}});
    put(ListAddress, {{Record, 1}, {Call, SubListAddress}, {Record, 2}, {End, 0}});
    run(ListAddress);
    EXPECT_EQ(seen, (std::vector<std::string>{"cmd 1", "cmd 10", "cmd 2"}));

    seen.clear();
    put(ListAddress, {{Record, 1}, {Branch, SubListAddress}, {Record, 2}, {End, 0}});
    run(ListAddress);
    EXPECT_EQ(seen, (std::vector<std::string>{"cmd 1", "cmd 10"}));
    EXPECT_EQ(state->displayListAddress, ListAddress);
    EXPECT_EQ(state->displayListCounter, 3u);
    EXPECT_FALSE(state->rdramCheckPending);
}

TEST_F(InterpreterFixture, ExtendedOpcodeIsTestedBeforeTheFamily) {
    interpreter->loadUCodeGBI(TextAddress, DataAddress, true);
    // The 0x00 command records nothing in either walk, so each run adds exactly one entry.
    put(ListAddress, {{0xE0000000, 5}, {0x00000000, 6}, {End, 0}});
    // While enabled, 0xE0 goes to the extended handler ahead of the family's own 0xE0 handler.
    state->enableExtendedGBI(0xE0);
    run(ListAddress);
    state->disableExtendedGBI();
    run(ListAddress);
    EXPECT_EQ(seen, (std::vector<std::string>{"extended 5", "family E0"}));
}

TEST_F(InterpreterFixture, RecognitionRunsOnlyWhenTheAddressesChange) {
    // The placeholder entry makes each recognition print exactly one hash line, so counting
    // newlines counts recognitions.
    const std::vector<GBISegment> withPlaceholder = {text[0], {0x8, ~0ull, {&Placeholder}}};
    Interpreter counting(withPlaceholder, data);
    counting.setup(state.get());
    // The list load handler goes through external.interpreter, so it is pointed at this
    // interpreter and restored at the end.
    state->external.interpreter = &counting;
    testing::internal::CaptureStdout();
    counting.loadUCodeGBI(0, 0, true);
    EXPECT_EQ(counting.currentGBI, nullptr) << "addresses masking to 0 count as unchanged";
    counting.loadUCodeGBI(TextAddress, DataAddress, true);
    // The high byte and low bits are masked away, so these addresses equal the previous ones and
    // no recognition runs.
    counting.loadUCodeGBI(0xFF000000 | TextAddress | 7, DataAddress | 3, true);
    counting.loadUCodeGBI(TextAddress, DataAddress, false);
    const std::string out = testing::internal::GetCapturedStdout();
    // One line means recognition ran once across the four loads.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_EQ(resets, 102u);
    state->external.interpreter = interpreter.get();
}

// Loading the unknown microcode twice prints the error once, because the second load has the same
// addresses. Lists are skipped, yet each run still adds to the counter, giving 2.
TEST_F(InterpreterFixture, UnrecognisedAndUnsupportedMicrocodeSkipTheLists) {
    put(ListAddress, {{Record, 1}, {End, 0}});
    testing::internal::CaptureStderr();
    interpreter->loadUCodeGBI(UnknownTextAddress, DataAddress, true);
    run(ListAddress);
    interpreter->loadUCodeGBI(UnknownTextAddress, DataAddress, true);
    run(ListAddress);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unable to find a matching GBI in the current database. This game is not supported in HLE.\n");
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(state->displayListCounter, 2u);

    testing::internal::CaptureStderr();
    interpreter->loadUCodeGBI(UnsupportedTextAddress, DataAddress, true);
    run(ListAddress);
    // The text address is printed with six hex digits.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "The microcode at 0x007000 is known but not supported in HLE; its display lists are skipped.\n");
    EXPECT_TRUE(seen.empty());

    // Loading a known microcode again lets lists run once more.
    interpreter->loadUCodeGBI(TextAddress, DataAddress, true);
    run(ListAddress);
    EXPECT_EQ(seen, std::vector<std::string>{"cmd 1"});
}

TEST_F(InterpreterFixture, ListsOffAnEightByteBoundaryAreReadFromTheOneBelow) {
    interpreter->loadUCodeGBI(TextAddress, DataAddress, true);
    // Beyond the console's 8 MiB the segment table passes an address through unmasked.
    state->setExtendedRDRAM(true);
    put(SubListAddress, {{Record, 10}, {End, 0}});
    // Each run starts offset bytes past ListAddress, and the branch target is offset past
    // SubListAddress. Both are expected to read the commands put at the boundary below.
    for (uint32_t offset = 0; offset < 8; offset++) {
        seen.clear();
        put(ListAddress, {{Record, 1}, {RSPBranch, 0x80000000u | (SubListAddress + offset)}});
        run(ListAddress + offset);
        EXPECT_EQ(seen, (std::vector<std::string>{"cmd 1", "cmd 10"})) << "+" << offset;
    }
}

TEST_F(InterpreterFixture, EndlessListStopsAtTheCommandCap) {
    interpreter->loadUCodeGBI(TextAddress, DataAddress, true);
    // A branch to itself never pushes and never ends.
    put(ListAddress, {{Branch, ListAddress}});
    testing::internal::CaptureStderr();
    run(ListAddress);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Display list task at 0x00020000 ran 4194304 commands without ending; the rest is skipped.\n");
}

TEST_F(InterpreterFixture, ListRunningOffRDRAMStopsAtItsEnd) {
    interpreter->loadUCodeGBI(TextAddress, DataAddress, true);
    // The last two commands of the usable RDRAM; beyond it nothing is mapped.
    const uint32_t last = uint32_t(state->rdramSize - 16);
    put(last, {{Record, 1}, {Record, 2}});
    testing::internal::CaptureStderr();
    run(last);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Display list task at 0x1FFFFFF0 left RDRAM after 2 commands; the rest is skipped.\n");
    EXPECT_EQ(seen, (std::vector<std::string>{"cmd 1", "cmd 2"}));
}

TEST_F(InterpreterFixture, UnknownMicrocodeLoadedMidListEndsTheWalk) {
    interpreter->loadUCodeGBI(TextAddress, DataAddress, true);
    put(ListAddress, {{Record, 1}, {Load, UnknownTextAddress}, {Record, 2}, {End, 0}});
    testing::internal::CaptureStderr();
    run(ListAddress);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unable to find a matching GBI in the current database. This game is not supported in HLE.\n"
              "Display list task at 0x00020000 loaded a microcode that is not recognised; the rest is skipped.\n");
    // seen shows cmd 2 never ran after the failed load, and currentGBI is left null.
    EXPECT_EQ(seen, std::vector<std::string>{"cmd 1"});
    EXPECT_EQ(interpreter->currentGBI, nullptr);

    // A load of a known but unsupported microcode ends the walk the same way.
    interpreter->loadUCodeGBI(TextAddress, DataAddress, true);
    put(ListAddress, {{Load, UnsupportedTextAddress}, {Record, 2}, {End, 0}});
    testing::internal::CaptureStderr();
    run(ListAddress);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("loaded a microcode that is not recognised"), std::string::npos) << err;
    // seen was not cleared, so the unchanged single entry shows the Record after the unsupported
    // load did not run either.
    EXPECT_EQ(seen, std::vector<std::string>{"cmd 1"});
}

TEST_F(InterpreterFixture, ReturnStackStartsEmptyAndIsCapped) {
    interpreter->loadUCodeGBI(TextAddress, DataAddress, true);
    put(SubListAddress, {{Record, 7}, {End, 0}});
    // Pushed before the task starts; the End then finds nothing to resume, so this leftover entry
    // is not used.
    state->pushReturnAddress(at(SubListAddress) - 1);
    put(ListAddress, {{End, 0}});
    run(ListAddress);
    EXPECT_TRUE(seen.empty()) << "a leftover entry must not resume an old list";

    // Each self-call pushes again until 1024 entries; after that, calls keep looping without
    // pushing until the command cap stops the walk.
    put(ListAddress, {{Call, ListAddress}});
    testing::internal::CaptureStderr();
    run(ListAddress);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Display list return stack is full at 1024 entries; further calls do not return.\n"
              "Display list task at 0x00020000 ran 4194304 commands without ending; the rest is skipped.\n");
    EXPECT_EQ(state->returnDepth(), State::MaxReturnDepth);
}

namespace {

// A raw stream of mixed lengths: fill rectangle (1 word), shaded textured
// Z-buffered triangle (22), texture rectangle (2), full sync (1), shaded
// textured triangle (20), set colour (1).
std::vector<uint32_t> rawStream() {
    std::vector<uint32_t> words;
    uint32_t value = 1;
    for (uint32_t opcode : {0x36u, 0x0Fu, 0x24u, 0x29u, 0x0Eu, 0x3Fu}) {
        // Opcodes 0x08–0x0F are triangles: 4 commands, plus 8 for each of bits 2 and 1, plus 2 for
        // bit 0. For example, 0x0F gives 22 and 0x0E gives 20; 0x24 and 0x25 give 2, and all
        // others give 1.
        const uint32_t length = (opcode & 0x38) == 0x08
                                    ? 4 + ((opcode & 4) ? 8 : 0) + ((opcode & 2) ? 8 : 0) + ((opcode & 1) ? 2 : 0)
                                : (opcode & 0x3E) == 0x24 ? 2
                                                          : 1;
        // Every word gets its own value, so any word read from the wrong place shows in the log.
        // The whole stream is 47 commands, which is 94 words or 376 bytes.
        words.push_back((opcode << 24) | 0xC0000000u * 0 | value++);
        for (uint32_t i = 1; i < length * 2; i++) words.push_back(value++);
    }
    return words;
}

} // namespace

TEST_F(InterpreterFixture, RawStreamSplitAnywhereDecodesAsWhole) {
    const std::vector<uint32_t> stream = rawStream();
    const uint32_t bytes = uint32_t(stream.size() * 4);
    std::memcpy(base + ListAddress, stream.data(), bytes);
    uint8_t* start = base + ListAddress;
    const auto feed = [&](uint8_t* from, uint8_t* to) {
        interpreter->processRDPLists(ListAddress, reinterpret_cast<DisplayList*>(from),
                                     reinterpret_cast<DisplayList*>(to));
    };

    // Decoding the stream in one piece gives the reference the split runs must match.
    feed(start, start + bytes);
    const std::vector<std::string> whole = seen;
    ASSERT_EQ(whole.size(), 6u);

    // The pieces cut commands mid-word and mid-command; for example, {4, 180, 12} ends the first
    // piece inside the first command's first word. The final feed covers the rest of the 376
    // bytes.
    const std::vector<std::vector<uint32_t>> splits = {{16, 8}, {8, 8, 8, 8, 8}, {4, 180, 12}, {200, 4, 4}};
    for (const std::vector<uint32_t>& pieces : splits) {
        seen.clear();
        uint8_t* at = start;
        for (uint32_t piece : pieces) {
            feed(at, at + piece);
            at += piece;
        }
        feed(at, start + bytes);
        EXPECT_EQ(seen, whole) << pieces[0];
        // After the last piece no command is left half read.
        EXPECT_EQ(state->rdp->partialCommandMissing, 0u);
    }

    // 16 bytes of a 4-word triangle, then 8 more, then the rest.
    seen.clear();
    // Opcode 8 with no extra bits is 4 commands, or 32 bytes, so feeding 16 leaves 16 missing.
    const uint32_t triangle[8] = {0x08000001, 2, 3, 4, 5, 6, 7, 8};
    std::memcpy(base + SubListAddress, triangle, sizeof(triangle));
    uint8_t* t = base + SubListAddress;
    feed(t, t + 16);
    EXPECT_EQ(state->rdp->partialCommandSize, 16u);
    EXPECT_EQ(state->rdp->partialCommandMissing, 16u);
    feed(t + 16, t + 24);
    EXPECT_EQ(state->rdp->partialCommandSize, 24u);
    EXPECT_EQ(state->rdp->partialCommandMissing, 8u);
    EXPECT_TRUE(seen.empty());
    feed(t + 24, t + 32);
    // 134217729 is 0x08000001, the first word read back as a whole.
    EXPECT_EQ(seen, std::vector<std::string>{"rdp 8 134217729 2 3 4 5 6 7 8"});
    EXPECT_EQ(state->rdp->partialCommandSize, 0u);
}

TEST_F(InterpreterFixture, RawStreamEdges) {
    const uint64_t counter = state->displayListCounter;
    // A null end and an end equal to the start each decode nothing but still count as a task,
    // giving +2.
    interpreter->processRDPLists(ListAddress, at(ListAddress), nullptr);
    interpreter->processRDPLists(ListAddress, at(ListAddress), at(ListAddress));
    EXPECT_EQ(state->displayListCounter, counter + 2);
    EXPECT_TRUE(seen.empty());

    // A stream whose end lies past the usable RDRAM is read only up to it.
    const uint32_t last = uint32_t(state->rdramSize - 8);
    put(last, {{0x3F000001, 2}});
    testing::internal::CaptureStderr();
    // The end lies 32 bytes on, but only the 8 bytes before rdramSize are read, which is one whole
    // 0x3F command.
    interpreter->processRDPLists(last, at(last), at(last) + 4);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "RDP command stream at 0x1FFFFFF8 reaches outside RDRAM; only the part inside is read.\n");
    EXPECT_EQ(seen, std::vector<std::string>{"rdp 63 1056964609 2"});
}

TEST_F(InterpreterFixture, RawStreamAtAnyByteReadsItsWords) {
    const std::vector<uint32_t> stream = rawStream();
    const uint32_t bytes = uint32_t(stream.size() * 4);
    std::memcpy(base + ListAddress, stream.data(), bytes);
    const auto feed = [&](uint32_t from, uint32_t to) { interpreter->processRDPLists(from, at(from), at(to)); };
    feed(ListAddress, ListAddress + bytes);
    const std::vector<std::string> whole = seen;

    for (uint32_t offset = 1; offset < 8; offset++) {
        // The stream's bytes, in the N64's order, from an address `offset` past a boundary.
        const uint32_t address = SubListAddress + offset;
        // XOR 3 on both sides copies guest byte i to guest byte i, so the stream keeps its N64
        // order while starting off the 8-byte boundary.
        for (uint32_t i = 0; i < bytes; i++) base[(address + i) ^ 3] = base[(ListAddress + i) ^ 3];
        // A cut at bytes feeds everything first and then an empty range; 13 and 100 split inside
        // commands.
        for (uint32_t cut : {bytes, 13u, 100u}) {
            seen.clear();
            feed(address, address + cut);
            feed(address + cut, address + bytes);
            EXPECT_EQ(seen, whole) << "+" << offset << ", cut at " << cut;
        }
    }
}
