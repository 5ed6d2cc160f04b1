// Mutation fuzzing of the real command families through the walk: seeded lists
// of each family's own command bytes with operands that mostly name real data
// (and random ones), the extended set announced now and then, full syncs and
// raw RDP streams from any byte, walked through the interpreter under every
// family. Jumps (calls, branches, conditional branches) run on a budget so
// that lists end.
// Meant for the ASan+UBSan build: nothing may crash, read or write out of
// range, or reach undefined behaviour.
// VESK_FUZZ_ITERATIONS=<n> runs a longer campaign, VESK_FUZZ_SEED=<s> another one.

#include <cstdlib>
#include <map>
#include <optional>
#include <random>

#include "morvex_test/quiet_streams.h"
#include "vesk_dl/vesk_gbi_extended.h"
#include "vesk_dl/vesk_gbi_f3d.h"
#include "vesk_dl/vesk_gbi_f3dex.h"
#include "vesk_family_fixture.h"

using namespace Vesk;

namespace {

constexpr uint32_t FuzzRDRAMBytes = 2u << 20;
constexpr uint32_t DataStart = 0x10000;
constexpr uint32_t DataBytes = 0x10000;
constexpr uint32_t ListAddress = 0x100000;
constexpr uint32_t RawAddress = 0x180000;
constexpr uint32_t MaxListCommands = 256;
constexpr uint32_t JumpBudget = 8;
constexpr uint8_t ExtendedOpcode = 0xD2;

uint32_t jumpsLeft = 0;
// The real handlers the budget wraps, by the handler that replaced them.
std::map<GBIFunction, GBIFunction> budgeted;

template <GBIFunction real>
void withBudget(State* state, DisplayList** dl) {
    if (jumpsLeft > 0) {
        jumpsLeft--;
        real(state, dl);
    }
}

const GBIUCode Families[] = {GBIUCode::F3D,    GBIUCode::F3DGOLDEN, GBIUCode::F3DPD,  GBIUCode::F3DWAVE,
                             GBIUCode::F3DEX,  GBIUCode::F3DEX2,    GBIUCode::F3DZEX2, GBIUCode::S2DEX,
                             GBIUCode::S2DEX2, GBIUCode::L3DEX2};

struct FamiliesFuzz : test::FamilyFixture {
    FamiliesFuzz() : FamilyFixture(FuzzRDRAMBytes) {}

    // Recognises every family once, then puts the jumps of every slot on the budget.
    void budgetJumps() {
        for (GBIUCode ucode : Families) useFamily(ucode);
        const std::pair<GBIFunction, GBIFunction> wraps[] = {
            {GBI_F3D::runDl, withBudget<GBI_F3D::runDl>},
            {GBI_F3DEX::branchZ, withBudget<GBI_F3DEX::branchZ>},
            {GBI_F3DZEX2::branchW, withBudget<GBI_F3DZEX2::branchW>},
            {GBI_EXTENDED::noOpHook, withBudget<GBI_EXTENDED::noOpHook>},
        };
        for (uint32_t id = 0; id < uint32_t(GBIUCode::Count); id++) {
            GBI& gbi = interpreter.gbiManager.slot(GBIUCode(id));
            for (GBIFunction& handler : gbi.map) {
                for (const auto& [real, wrapped] : wraps) {
                    if (handler == real) handler = wrapped;
                }
            }
        }
    }

    std::vector<uint8_t> commandBytes() const {
        std::vector<uint8_t> bytes;
        for (uint32_t byte = 0; byte < 256; byte++) {
            if (interpreter.currentGBI->map[byte] != nullptr) bytes.push_back(uint8_t(byte));
        }
        return bytes;
    }
};

uint32_t randomOperand(std::mt19937& random) {
    switch (random() % 4) {
    case 0: return random();
    case 1: return 0x01000000 | (random() % DataBytes & ~7u);
    default: return DataStart + (random() % DataBytes & ~7u);
    }
}

} // namespace

TEST_F(FamiliesFuzz, RandomCommandsOfEveryFamilyStayInBounds) {
    const char* requested = std::getenv("VESK_FUZZ_ITERATIONS");
    const uint32_t iterations = requested != nullptr ? uint32_t(std::max(1, std::atoi(requested))) : 200;
    const char* seed = std::getenv("VESK_FUZZ_SEED");
    std::mt19937 random(seed != nullptr ? uint32_t(std::atoi(seed)) : 4242u);
    for (uint32_t a = DataStart; a < DataStart + DataBytes; a++) memory[a] = uint8_t(random());
    budgetJumps();
    setImages();

    std::optional<morvex::test::QuietStandardStreams> quiet(std::in_place);
    uint64_t calls = 0;
    for (uint32_t i = 0; i < iterations; i++) {
        const GBIUCode ucode = Families[i % std::size(Families)];
        if (i % 3 == 0) state.rsp->reset();
        useFamily(ucode, i % 7 == 0);
        state.rsp->setSegment(1, DataStart);
        configuration.developer = i % 5 == 0;
        configuration.copyGPU = i % 4 != 0;
        configuration.toRAM = i % 3 != 0;
        configuration.fastPath = i % 2 == 0;
        const std::vector<uint8_t> bytes = commandBytes();

        std::vector<DisplayList> list(1 + random() % MaxListCommands);
        for (DisplayList& command : list) {
            command.w0 = (uint32_t(bytes[random() % bytes.size()]) << 24) | (random() & 0x00FFFFFF);
            command.w1 = randomOperand(random);
            if (random() % 64 == 0) {
                // Announce the extended set, or use it.
                const uint8_t noOp = (ucode == GBIUCode::F3DEX2 || ucode == GBIUCode::F3DZEX2 ||
                                      ucode == GBIUCode::L3DEX2 || ucode == GBIUCode::S2DEX2)
                                         ? 0xE0
                                         : 0x00;
                command = test::command((uint32_t(noOp) << 24) | GBI_EXTENDED::Marker,
                                        (uint32_t(random() % 5) << 28) | (random() % 2 == 0 ? ExtendedOpcode : randomOperand(random) & 0x0FFFFFFF));
            } else if (random() % 16 == 0) {
                command.w0 = (uint32_t(ExtendedOpcode) << 24) | (random() % (GBI_EXTENDED::CommandCount + 4));
            }
        }
        // Mostly no full sync in the middle: the replay of random loads is slow.
        for (DisplayList& command : list) {
            if ((command.w0 >> 24) == 0xE9 && random() % 4 != 0) command.w0 = 0xE7000000;
        }
        list.push_back(test::command(uint32_t(bytes.front() == 0 ? 0xB8 : 0xDF) << 24, 0));
        putList(ListAddress, list);
        jumpsLeft = JumpBudget;
        runList(ListAddress);

        // A raw stream of RDP commands with random lengths, from any byte, cut anywhere.
        if (i % 8 == 0) {
            std::vector<DisplayList> raw(1 + random() % 32);
            for (DisplayList& command : raw) {
                command.w0 = (uint32_t(0xC0 | (random() % 64)) << 24) | (random() & 0x00FFFFFF);
                command.w1 = randomOperand(random);
            }
            putList(RawAddress, raw);
            state.rdp->setGBI();
            uint8_t* start = memory.data() + RawAddress;
            const uint32_t from = random() % 2 == 0 ? uint32_t(random() % 8) : 0;
            const uint32_t cut = from + uint32_t(random() % (raw.size() * 8 - from));
            interpreter.processRDPLists(RawAddress + from, reinterpret_cast<DisplayList*>(start + from),
                                        reinterpret_cast<DisplayList*>(start + cut));
            interpreter.processRDPLists(RawAddress + cut, reinterpret_cast<DisplayList*>(start + cut),
                                        reinterpret_cast<DisplayList*>(start + raw.size() * 8));
        }
        calls += work().drawCallCounter;
        if (i % 10 == 9) {
            jumpsLeft = 0;
            state.fullSync();
        }
    }
    quiet.reset();

    EXPECT_GT(calls, 0u);
    EXPECT_LE(state.rsp->lightCount, RSP::MaxLightCount);
    EXPECT_LE(state.rsp->modelMatrixStack.size, int32_t(RSP::ModelStackDepth));
    EXPECT_LE(state.rdp->scissorStack.size, int32_t(RDP::StackDepth));
    EXPECT_LE(state.returnDepth(), size_t(State::MaxReturnDepth));
}
