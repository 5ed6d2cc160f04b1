// Mutation fuzzing of the RSP and RDP state through the display-list walk: a
// test family decodes every command byte into one state operation with
// operands taken from the command words, and seeded lists of sensible
// commands are mutated (bit flips, replaced words, inserted commands) before
// they are walked. Meant for the ASan+UBSan build: nothing may crash, read or
// write out of range, or reach undefined behaviour.
// VESK_FUZZ_ITERATIONS=<n> runs a longer campaign, VESK_FUZZ_SEED=<s> another one.

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <random>

#include "morvex_test/quiet_streams.h"
#include "vesk_dl/vesk_gbi_rdp.h"
#include "vesk_frame_fixture.h"

using namespace Vesk;

namespace {

// Guest memory is 4 MiB: random data fills 0x100000 to 0x200000, and the list area at 0x300000
// holds at most 512 commands (4096 bytes), so every address formed below stays under 0x400000.
constexpr uint32_t FuzzRDRAMBytes = 4u << 20;
constexpr uint32_t DataStart = 0x100000;
constexpr uint32_t DataBytes = 0x100000;
constexpr uint32_t ListAddress = 0x300000;
constexpr uint32_t MaxListCommands = 512;
constexpr uint8_t EndList = 0x00;
// The command byte is reduced modulo 60, so bytes 60, 120, 180 and 240 land on case 0 and do
// nothing, as do remainders above 55.
constexpr uint32_t Operations = 60;
// Branches and calls may loop; each list gets this many.
constexpr uint32_t BranchBudget = 8;

// Shared by the branch and jump cases. The test resets it for each list, and once it reaches zero
// those cases are skipped, so a mutated list that loops back on itself still ends.
uint32_t branchesLeft = 0;

// Extracts count bits starting at shift; count must stay below 32 for the mask to be defined.
// Example: bits(0x00ABC123, 12, 12) gives 0xABC.
uint32_t bits(uint32_t word, uint32_t shift, uint32_t count) { return (word >> shift) & ((1u << count) - 1u); }

// Builds every field from a different mix of the two words, so the fields vary independently of
// each other. Unsigned multiplies wrap before the conversion. The min and max fields are set only
// when w1 is odd; otherwise they keep their defaults.
ExtendedAlignment alignmentFrom(uint32_t w0, uint32_t w1) {
    ExtendedAlignment align;
    align.leftOrigin = uint16_t(bits(w0, 0, 12));
    align.rightOrigin = uint16_t(bits(w0, 12, 12));
    align.leftOffset = int32_t(w1);
    align.topOffset = int32_t(w1 * 7);
    align.rightOffset = int32_t(w0 * 13);
    align.bottomOffset = int32_t(w0 ^ w1);
    if (w1 & 1) {
        align.minX = int32_t(w0);
        align.maxX = int32_t(w1);
        align.minY = int32_t(w1 >> 3);
        align.maxY = int32_t(w0 << 3);
    }
    return align;
}

// memcpy reads the word at any alignment in host byte order. The caller keeps address + 4 within
// rdram.
uint32_t guestWord(const State* state, uint32_t address) {
    uint32_t word;
    std::memcpy(&word, state->rdram + address, sizeof(word));
    return word;
}

// The replay copies every row of a load whose rows TMEM cannot skip; the
// campaign keeps such loads to a size that runs quickly.
bool cheapToReplay(const LoadTile& tile) {
    // Coordinates carry two fractional bits, so shifting by 2 gives whole rows. Example: ult 0 and
    // lrt 31 << 2 give 32 rows. A lower edge above the upper one counts as zero rows.
    const uint32_t rows = tile.lrt >= tile.ult ? uint32_t(tile.lrt >> 2) - uint32_t(tile.ult >> 2) + 1 : 0;
    const uint32_t words = tile.lrs >= tile.uls ? uint32_t(tile.lrs >> 2) - uint32_t(tile.uls >> 2) + 1 : 0;
    // With 12-bit coordinates, a load can reach 1024 x 1024; loads above 65536 rows times words
    // are skipped.
    return uint64_t(rows) * words <= (1u << 16);
}

// Reinterprets the bits, so operands may be NaN, infinite or denormal.
float floatFrom(uint32_t word) {
    float f;
    std::memcpy(&f, &word, sizeof(f));
    return f;
}

// One state operation per command byte (modulo the operation count); byte 0
// ends the list.
void fuzzCommand(State* state, DisplayList** dl) {
    RSP& rsp = *state->rsp;
    RDP& rdp = *state->rdp;
    const uint32_t w0 = (*dl)->w0;
    const uint32_t w1 = (*dl)->w1;
    const uint8_t byte = (*dl)->commandByte();
    // Byte 0 resumes at the popped return address, so a list entered through a jump that pushed
    // one goes back to its caller.
    if (byte == EndList) {
        *dl = state->popReturnAddress();
        return;
    }
    // Both lambdas keep only the low bits, so any word becomes a valid 8- or 16-bit operand.
    const auto u8 = [](uint32_t v) { return uint8_t(v); };
    const auto u16 = [](uint32_t v) { return uint16_t(v); };
    // Fields below are cut from overlapping bit ranges of the two words, so one bit flip changes
    // several operands at once.
    switch (byte % Operations) {
    case 1: rsp.setSegment(bits(w0, 0, 5), w1); break;
    case 2: rsp.matrix(w1, u8(w0)); break;
    case 3: rsp.matrixFloat(w1, u8(w0)); break;
    case 4: rsp.popMatrix(bits(w0, 0, 6)); break;
    case 5: (w0 & 1) ? rsp.pushProjectionMatrix() : rsp.popProjectionMatrix(); break;
    case 6: rsp.insertMatrix(bits(w0, 0, 16), w1); break;
    case 7: (w0 & 1) ? rsp.forceMatrix(w1) : rsp.computeModelViewProj(); break;
    case 8: (w0 & 1) ? rsp.setProjectionMatrixFloat(w1) : rsp.setViewMatrixFloat(w1); break;
    case 9:
        // The 8-bit fields overlap heavily, for example bits 20 to 27 and 22 to 29, which keeps
        // the many operands tied to a few bits.
        rsp.matrixId(w1, w0 & 1, w0 & 2, w0 & 4, u8(w0 >> 3), u8(w0 >> 5), u8(w0 >> 7), u8(w0 >> 9), u8(w0 >> 11),
                     u8(w0 >> 13), u8(w0 >> 15), u8(w0 >> 17), u8(w0 >> 19), u8(w0 >> 21), u8(w0 >> 22),
                     u8(w0 >> 20), w0 & 0x10, w0 & 0x20);
        break;
    case 10: rsp.popMatrixId(u8(w0), w0 & 0x100); break;
    case 11: rsp.setVertex(w1, bits(w0, 9, 9), bits(w0, 0, 9)); break;
    case 12: rsp.setVertexPD(w1, bits(w0, 9, 9), bits(w0, 0, 9)); break;
    case 13: rsp.setVertexEXV1(w1, bits(w0, 9, 9), bits(w0, 0, 9)); break;
    case 14: rsp.setVertexColorPD(w1); break;
    case 15: rsp.setVertexSegmentV1(w0 & 1, bits(w0, 1, 4), w1, w1 ^ bits(w0, 5, 12)); break;
    // bits 9 to 13 times 4 gives an offset from 0 to 124 in steps of 4.
    case 16: rsp.modifyVertex(u16(bits(w0, 0, 9)), u16(bits(w0, 9, 5) * 4), w1); break;
    case 17: rsp.drawIndexedTri(bits(w0, 0, 9), bits(w0, 9, 9), bits(w1, 0, 9), w1 & 0x80000000u); break;
    case 18:
        // Both branch forms may move dl, so they draw on the shared budget.
        if (branchesLeft > 0) {
            branchesLeft--;
            (w0 & 1) ? rsp.branchZ(w1, u16(w0 >> 1), w1 * 3, dl) : rsp.branchW(w1, u16(w0 >> 1), w1 >> 4, dl);
        }
        break;
    case 19: (w0 & 1) ? rsp.vertexTestZ(u8(w0 >> 1)) : rsp.endVertexTestZ(); break;
    case 20:
        switch (w0 & 3) {
        case 0: rsp.setGeometryMode(w1); break;
        case 1: rsp.clearGeometryMode(w1); break;
        default: rsp.modifyGeometryMode(w1, w0 & 0x00FF0000); break;
        }
        break;
    case 21: (w0 & 1) ? rsp.pushGeometryMode() : rsp.popGeometryMode(); break;
    case 22:
        switch (w0 & 3) {
        case 0: rsp.setOtherMode(bits(w0, 0, 24), w1); break;
        // Bits 8 to 15 and 16 to 23 supply the two byte operands for both L and H forms.
        case 1: rsp.setOtherModeL(bits(w0, 8, 8), bits(w0, 16, 8), w1); break;
        default: rsp.setOtherModeH(bits(w0, 8, 8), bits(w0, 16, 8), w1); break;
        }
        break;
    case 23: (w0 & 1) ? rsp.pushOtherMode() : rsp.popOtherMode(); break;
    case 24: rsp.setObjRenderMode(w1); break;
    case 25:
        if (w0 & 1) {
            rsp.setViewport(w1);
        } else {
            rsp.setViewport(w1, u16(bits(w0, 1, 12)), int16_t(w0 >> 13), int16_t(w1 >> 3));
        }
        break;
    case 26:
        switch (w0 & 3) {
        case 0: rsp.setViewportAlign(u16(bits(w0, 2, 12)), int16_t(w1), int16_t(w1 >> 16)); break;
        case 1: rsp.pushViewport(); break;
        default: rsp.popViewport(); break;
        }
        break;
    case 27: (w0 & 1) ? rsp.setClipRatioEdge(u8(w0 >> 1), int16_t(w1)) : rsp.setClipRatioAll(int16_t(w1)); break;
    case 28:
        switch (w0 & 3) {
        case 0: rsp.setLight(u8(w0 >> 2), w1); break;
        case 1: rsp.setLightColor(u8(w0 >> 2), w1); break;
        default: rsp.setLightCount(u8(w0 >> 2)); break;
        }
        break;
    case 29:
        if (w0 & 1) {
            rsp.setLookAt(u8(w0 >> 1), w1);
        } else {
            rsp.setLookAtVectors({floatFrom(w1), floatFrom(w0), 1.0f}, {floatFrom(w1 ^ w0), 0.0f, floatFrom(w0 * 3)});
        }
        break;
    case 30: rsp.setFog(int16_t(w0), int16_t(w1)); break;
    case 31: rsp.setTexture(u8(w0), u8(w0 >> 8), u8(w0 >> 16), u16(w1), u16(w1 >> 16)); break;
    case 32:
        switch (w0 & 3) {
        case 0: rsp.setColorImage(u8(w0 >> 2), u8(w0 >> 5), u16(w0 >> 8), w1); break;
        case 1: rsp.setDepthImage(w1); break;
        default: rsp.setTextureImage(u8(w0 >> 2), u8(w0 >> 5), u16(w0 >> 8), w1); break;
        }
        break;
    case 33: (w0 & 1) ? rsp.forceBranch(w0 & 2) : rsp.setNoN(w0 & 2); break;
    case 34:
        switch (w0 & 3) {
        case 0: rdp.setCombine((uint64_t(w1) << 32) | w0); break;
        case 1:
            // Each byte operand comes from a shifted copy of w1 or w0, so neighbouring fields
            // share bits.
            rdp.setTile(u8(w1 >> 24), u8(w0 >> 21), u8(w0 >> 19), u16(w0 >> 9), u16(w0), u8(w1 >> 20), u8(w1 >> 18),
                        u8(w1 >> 8), u8(w1 >> 14), u8(w1 >> 4), u8(w1 >> 10), u8(w1));
            break;
        default:
            rdp.setTileSize(u8(w1 >> 24), u16(bits(w0, 12, 12)), u16(bits(w0, 0, 12)), u16(bits(w1, 12, 12)),
                            u16(bits(w1, 0, 12)));
            break;
        }
        break;
    case 35:
        // Remainder 4 picks the fill colour, so w0 % 5 spreads over five colour setters.
        switch (w0 % 5) {
        case 0: rdp.setEnvColor(w1); break;
        case 1: rdp.setPrimColor(u8(w0 >> 8), u8(w0 >> 16), w1); break;
        case 2: rdp.setBlendColor(w1); break;
        case 3: rdp.setFogColor(w1); break;
        default: rdp.setFillColor(w1); break;
        }
        break;
    case 36:
        switch (w0 & 3) {
        case 0: rdp.setPrimDepth(u16(w1 >> 16), u16(w1)); break;
        case 1: rdp.setConvert(int32_t(w0), int32_t(w1), 3, 4, int32_t(w0 >> 4), 6); break;
        case 2: rdp.setKeyR(w1 >> 8, w1, w0); break;
        default: rdp.setKeyGB(w1 >> 24, w1 >> 16, w0, w1 >> 8, w1, w0 >> 12); break;
        }
        break;
    case 37:
        if (w0 & 1) {
            rdp.setScissor(u8(w1 >> 24), int32_t(bits(w0, 12, 12)), int32_t(bits(w0, 0, 12)),
                           int32_t(bits(w1, 12, 12)), int32_t(bits(w1, 0, 12)));
        } else {
            rdp.setScissor(u8(w0), int32_t(w1), int32_t(w0), int32_t(w1 >> 8), int32_t(w0 >> 4),
                           alignmentFrom(w0, w1));
        }
        break;
    case 38:
        switch (w0 & 3) {
        case 0: rdp.setRectAlign(alignmentFrom(w0, w1)); break;
        case 1: rdp.setScissorAlign(alignmentFrom(w1, w0)); break;
        case 2: rdp.setRectAspect(u8(w1)); break;
        default: rdp.setScissorAspect(u8(w1)); break;
        }
        break;
    case 39:
        switch (w0 & 3) {
        case 0: rdp.forceUpscale2D(w1 & 1); break;
        case 1: rdp.forceTrueBilerp(u8(w1)); break;
        default: rdp.forceScaleLOD(w1 & 1); break;
        }
        break;
    case 40: {
        const bool push = w1 & 1;
        // Bit 0 of w1 chooses push or pop, so unbalanced sequences run the stacks to both ends.
        switch (w0 % 7) {
        case 0: push ? rdp.pushCombine() : rdp.popCombine(); break;
        case 1: push ? rdp.pushEnvColor() : rdp.popEnvColor(); break;
        case 2: push ? rdp.pushPrimColor() : rdp.popPrimColor(); break;
        case 3: push ? rdp.pushBlendColor() : rdp.popBlendColor(); break;
        case 4: push ? rdp.pushFogColor() : rdp.popFogColor(); break;
        case 5: push ? rdp.pushFillColor() : rdp.popFillColor(); break;
        default: push ? rdp.pushScissor() : rdp.popScissor(); break;
        }
        break;
    }
    case 41:
    case 42:
    // The three loads share one decoding of tile and coordinates; only the operation differs by
    // remainder.
    case 43: {
        const uint8_t tile = u8(w1 >> 24);
        const uint16_t uls = u16(bits(w0, 12, 12)), ult = u16(bits(w0, 0, 12));
        const uint16_t lrs = u16(bits(w1, 12, 12)), lrt = u16(bits(w1, 0, 12));
        if (byte % Operations == 41) rdp.loadTile(tile, uls, ult, lrs, lrt);
        if (byte % Operations == 42) rdp.loadBlock(tile, uls, ult, lrs, lrt);
        if (byte % Operations == 43) rdp.loadTLUT(tile, uls, ult, lrs, lrt);
        break;
    }
    case 44: {
        uint64_t hash = 0;
        const uint8_t tile = u8(w1 >> 24);
        // Bit 23 selects the check. The upper-left S field takes 11 bits, so that bit never also
        // lands in the coordinate.
        if (w0 & 0x800000) {
            rdp.loadTileCopyCheck(tile, u16(bits(w0, 12, 11)), u16(bits(w0, 0, 12)), u16(bits(w1, 12, 12)),
                                  u16(bits(w1, 0, 12)));
        } else {
            rdp.loadTileReplacementCheck(tile, u16(bits(w0, 12, 11)), u16(bits(w0, 0, 12)), u16(bits(w1, 12, 12)),
                                         u16(bits(w1, 0, 12)), u8(w0 >> 4), u8(w0 >> 8), u16(w1), u16(w0), hash);
        }
        break;
    }
    case 45:
        if (w0 & 0x800000) {
            // Bit 23 of w0 chooses between the plain form and the one with alignment, again with
            // an 11-bit field to keep the selector bit out.
            rdp.fillRect(int32_t(bits(w1, 12, 12)), int32_t(bits(w1, 0, 12)), int32_t(bits(w0, 12, 11)),
                         int32_t(bits(w0, 0, 12)));
        } else {
            rdp.fillRect(int32_t(w1 >> 20), int32_t(bits(w1, 0, 12)), int32_t(w0), int32_t(w0 >> 9),
                         alignmentFrom(w1, w0));
        }
        break;
    case 46:
        rdp.drawTexRect(int32_t(bits(w1, 12, 12)), int32_t(bits(w1, 0, 12)), int32_t(bits(w0, 12, 11)),
                        int32_t(bits(w0, 0, 12)), u8(w1 >> 24), int16_t(w0 * 5), int16_t(w1 * 3), int16_t(w0 >> 7),
                        int16_t(w1 >> 9), w1 & 0x40000000);
        break;
    case 47: {
        // A raw triangle whose coefficients are the following RDRAM words.
        DisplayList command[22];
        // The offset is taken modulo DataBytes - 176 and aligned down to 8. The largest result,
        // 0xFFF48, plus 176 bytes ends at 0xFFFF8, so all 22 commands lie within the data region.
        std::memcpy(command, state->rdram + DataStart + (w1 % (DataBytes - sizeof(command))) / 8 * 8, sizeof(command));
        // Clears bits 27 to 29 of the first word and then sets bit 27, keeping every other bit
        // from the data.
        command[0].w0 = (command[0].w0 & 0xC7FFFFFF) | 0x08000000;
        GBI_RDP::decodeTriangles(state, command, 22);
        break;
    }
    case 48: (w0 & 1) ? rdp.setTileReplacementHash(u8(w0 >> 1), w1) : rdp.clearTileReplacementHash(u8(w0 >> 1)); break;
    case 49:
        switch (w0 & 3) {
        case 0: state->setExtendedRDRAM(w1 & 1); break;
        case 1: state->clearExtended(); break;
        default: state->setTexcoordWrapPoint(int16_t(w1), int16_t(w1 >> 16)); break;
        }
        break;
    case 50:
        switch (w0 & 3) {
        case 0: state->flush(); break;
        // Any of the eight 3-bit values is cast to a flush reason.
        case 1: state->submitFramebufferPair(FramebufferPair::FlushReason(bits(w1, 0, 3))); break;
        default: rdp.checkFramebufferPair(); break;
        }
        break;
    case 51: {
        // The replay of the full sync, on whatever the tiles hold now.
        const LoadTile& tile = rdp.tiles[w0 & 7];
        if (!cheapToReplay(tile)) break;
        switch ((w0 >> 3) % 3) {
        case 0: rdp.loadTileOperation(tile, rdp.texture, false); break;
        case 1: rdp.loadBlockOperation(tile, rdp.texture, false); break;
        default: rdp.loadTLUTOperation(tile, rdp.texture, false); break;
        }
        break;
    }
    case 52: {
        // A full sync hands the workload over and begins the next.
        state->flush();
        rsp.detachFromWorkload();
        // The queue comes from the fake services, so the downcast matches the object set up by the
        // test.
        test::FakeWorkloadQueue& queue = static_cast<test::FakeWorkloadQueue&>(*state->external.workloadQueue);
        queue.advanceToNextWorkload();
        queue.writeWorkload().begin(w1);
        state->resetDrawCall();
        break;
    }
    case 53: (w0 & 1) ? rsp.reset() : rdp.reset(); break;
    case 54:
        if (branchesLeft > 0) {
            branchesLeft--;
            // Only an odd w0 pushes a return address; an even one makes the jump a plain branch.
            if (w0 & 1) state->pushReturnAddress(*dl);
            // Any target within the 512-command area is allowed. Example: w1 515 gives 515 % 512 =
            // 3, so ListAddress + 24. Past the current list lie commands left by a longer earlier
            // list or zeroed memory, whose byte 0 ends the walk.
            const uint32_t target = ListAddress + (w1 % MaxListCommands) * 8;
            *dl = reinterpret_cast<DisplayList*>(state->rdram + target) - 1;
        }
        break;
    case 55: {
        // Screen-space triangles from data words.
        float values[3 * 10];
        // 30 consecutive words are read, wrapping inside the data region and aligned to 4.
        for (uint32_t i = 0; i < 30; i++) {
            values[i] = floatFrom(guestWord(state, DataStart + ((w1 + i * 4) % DataBytes) / 4 * 4));
        }
        rdp.drawTris(1, values, values + 12, values + 18, u8(w0), u8(w0 >> 8));
        break;
    }
    default: break;
    }
}

// A list of commands with operands that mostly name real data, then mutated.
std::vector<DisplayList> mutatedList(std::mt19937& random) {
    // Lengths run from 1 to 511, so a list fits in the 512-command area.
    std::vector<DisplayList> list(1 + random() % (MaxListCommands - 1));
    for (DisplayList& command : list) {
        command.w0 = random();
        // Command bytes 1 to 255 leave the end marker only to the last command before mutation.
        command.w0 = (command.w0 & 0x00FFFFFF) | ((1 + random() % 255) << 24);
        switch (random() % 4) {
        case 0: command.w1 = random(); break;
        // Segment 1 addresses, with the segment number in the top byte and an offset inside the
        // data region. The test points segment 1 at DataStart.
        case 1: command.w1 = 0x01000000 | (random() % DataBytes); break;
        // % binds before &, so the offset is aligned down to 8 within the data region.
        default: command.w1 = DataStart + (random() % DataBytes & ~7u); break;
        }
    }
    // Written before the mutations, so a flip can still remove the terminator or a copied command
    // can end the list early.
    list.back() = {uint32_t(EndList) << 24, 0};
    // Zero to seven mutations, each a bit flip, a new w1, or a copy of another command.
    for (uint32_t mutations = random() % 8; mutations > 0; mutations--) {
        DisplayList& command = list[random() % list.size()];
        switch (random() % 4) {
        case 0: command.w0 ^= 1u << (random() % 32); break;
        case 1: command.w1 ^= 1u << (random() % 32); break;
        case 2: command.w1 = random(); break;
        default: command = list[random() % list.size()]; break;
        }
    }
    return list;
}

} // namespace

TEST(StateFuzz, RandomCommandsThroughTheWalkStayInBounds) {
    const char* requested = std::getenv("VESK_FUZZ_ITERATIONS");
    // An unset variable gives 300 iterations; zero or negative values are raised to 1.
    const uint32_t iterations = requested != nullptr ? uint32_t(std::max(1, std::atoi(requested))) : 300;
    const char* seed = std::getenv("VESK_FUZZ_SEED");
    // A fixed default seed keeps the campaign reproducible, and each list draws from this one
    // generator in order.
    std::mt19937 random(seed != nullptr ? uint32_t(std::atoi(seed)) : 2024u);

    std::vector<uint8_t> memory(FuzzRDRAMBytes);
    // Only the data region is random; the rest of guest memory starts at zero.
    for (uint32_t a = DataStart; a < DataStart + DataBytes; a++) memory[a] = uint8_t(random());
    uint32_t miRegister = 0;
    State state({memory.data(), memory.size(), &miRegister, nullptr});
    test::FakeServices services;
    test::FakeWorkloadQueue& queue = services.queue;
    test::FakeConfiguration& configuration = services.configuration;
    Interpreter interpreter;
    state.setup(services.external(&interpreter));
    interpreter.setup(&state);
    GBI family;
    // Every handler slot points at fuzzCommand, so every command byte reaches the decoder.
    for (GBIFunction& handler : family.map) handler = fuzzCommand;
    interpreter.currentGBI = &family;
    // The sensible segment most operands name.
    state.rsp->setSegment(1, DataStart);

    uint64_t calls = 0;
    uint64_t vertices = 0;
    // Held in an optional so it can be destroyed after the loop, before the expectations report.
    std::optional<morvex::test::QuietStandardStreams> quiet(std::in_place);
    for (uint32_t i = 0; i < iterations; i++) {
        // Varies each setting on its own period: constants alternate, point lighting every third,
        // developer every fifth, GPU copies off every seventh, the rectangle setting off every
        // third. setGBI then takes in the changed family.
        family.setConstants(i % 2 == 0 ? GBIConstantStyle::F3D : GBIConstantStyle::F3DEX2);
        family.pointLighting = uint8_t(i % 3 == 0);
        state.rsp->setGBI(&family);
        configuration.developer = i % 5 == 0;
        configuration.copyGPU = i % 7 != 0;
        configuration.fixRect = i % 3 != 0;
        // Segment 1 is set again after the reset so it holds DataStart whatever the reset does.
        if (i % 4 == 0) {
            // The host resets the RSP before every graphics task.
            state.rsp->reset();
            state.rsp->setSegment(1, DataStart);
        }
        const std::vector<DisplayList> list = mutatedList(random);
        // At most 511 x 8 bytes are copied, which stays inside the list area.
        std::memcpy(memory.data() + ListAddress, list.data(), list.size() * sizeof(DisplayList));
        branchesLeft = BranchBudget;
        interpreter.processDisplayLists(ListAddress, reinterpret_cast<DisplayList*>(memory.data() + ListAddress));
        // Flushes before reading the counters. Only the current slot is counted, so draws handed
        // over by the handover case are not added.
        state.flush();
        test::FakeWorkload& work = queue.slots[queue.cursor];
        calls += work.drawCallCounter;
        vertices += work.data.vertexCount();
    }
    quiet.reset();

    // The campaign reached the drawing paths, and every stack stayed in range.
    EXPECT_GT(calls, 0u);
    // Vertex and call totals build up across all iterations, so one list that draws is enough.
    EXPECT_GT(vertices, 0u);
    // Stack sizes are checked only after the whole campaign.
    EXPECT_LE(state.rsp->lightCount, RSP::MaxLightCount);
    EXPECT_GE(state.rsp->modelMatrixStack.size, 1);
    EXPECT_LE(state.rsp->modelMatrixStack.size, int32_t(RSP::ModelStackDepth));
    EXPECT_LE(state.rdp->scissorStack.size, int32_t(RDP::StackDepth));
}
