#include "vesk_dl/vesk_interpreter.h"

#include <algorithm>
#include <cstdio>

#include "vesk_dl/vesk_state.h"
#include "vesk_guest_data.h"

namespace Vesk {

namespace {

constexpr uint32_t UCodeAddressMask = 0xFFFFF8;

} // namespace

Interpreter::Interpreter() : Interpreter(builtinTextSegments(), builtinDataSegments()) {}

Interpreter::Interpreter(std::span<const GBISegment> textSegments, std::span<const GBISegment> dataSegments)
    : gbiManager(textSegments, dataSegments) {
    extendedFunction = gbiManager.getExtendedFunction();
}

void Interpreter::setup(State* s) { state = s; }

void Interpreter::loadUCodeGBI(uint32_t textAddress, uint32_t dataAddress, bool resetOnly) {
    if (!resetOnly) {
        state->flush();
    }
    textAddress &= UCodeAddressMask;
    dataAddress &= UCodeAddressMask;
    if (textAddress != lastTextAddress || dataAddress != lastDataAddress) {
        // Addresses come from the task or from a list; recognition reads a few
        // kilobytes from each.
        const uint32_t bytes = gbiManager.bytesRead();
        if (!state->rdramView().contains(textAddress, bytes) || !state->rdramView().contains(dataAddress, bytes)) {
            std::fprintf(stderr, "The microcode at 0x%06X lies outside RDRAM; its display lists are skipped.\n",
                         textAddress);
            currentGBI = nullptr;
        } else {
            currentGBI = gbiManager.getGBIForUCode(state->rdram, textAddress, dataAddress);
        }
        // A known microcode without display-list support has only the RDP
        // handlers, none of which ends a list: it is skipped like an unknown one.
        if (currentGBI != nullptr && currentGBI->ucode == GBIUCode::Unsupported) {
            std::fprintf(stderr,
                         "The microcode at 0x%06X is known but not supported in HLE; its display lists are skipped.\n",
                         textAddress);
            currentGBI = nullptr;
        }
        if (currentGBI != nullptr) {
            state->rsp->setGBI(currentGBI);
        }
        lastTextAddress = textAddress;
        lastDataAddress = dataAddress;
    }
    if (currentGBI != nullptr) {
        const GBIResetFunction resetFunction = resetOnly ? currentGBI->reset : currentGBI->resetFromLoad;
        if (resetFunction != nullptr) {
            resetFunction(state);
        }
    }
}

void Interpreter::beginList(uint32_t dlAddress) {
    state->listProcessBegin();
    state->displayListAddress = dlAddress;
    state->displayListCounter++;
    state->checkRDRAM();
}

void Interpreter::processDisplayLists(uint32_t dlAddress, DisplayList* dlStart) {
    beginList(dlAddress);
    // Entries left by an earlier task that ended early must not send this one
    // back into old lists.
    state->clearReturnAddresses();
    if (currentGBI == nullptr) {
        state->listProcessEnd();
        return;
    }

    // The RSP's DMA fetches a list from the 8-byte boundary at or below its address.
    const uintptr_t rdramStart = uintptr_t(state->rdram);
    DisplayList* dl = reinterpret_cast<DisplayList*>(
        rdramStart + ((uintptr_t(dlStart) - rdramStart) & ~uintptr_t(sizeof(DisplayList) - 1)));
    uint32_t commands = 0;
    while (dl != nullptr) {
        if (!state->inRDRAM(dl, sizeof(DisplayList))) {
            std::fprintf(stderr, "Display list task at 0x%08X left RDRAM after %u commands; the rest is skipped.\n",
                         dlAddress, commands);
            break;
        }
        if (commands == MaxCommandsPerTask) {
            std::fprintf(stderr, "Display list task at 0x%08X ran %u commands without ending; the rest is skipped.\n",
                         dlAddress, commands);
            break;
        }
        commands++;
        const uint8_t command = dl->commandByte();
        if (extendedOpCode != 0 && command == extendedOpCode && extendedFunction != nullptr) {
            extendedFunction(state, &dl);
        } else if (const GBIFunction handler = currentGBI->map[command]; handler != nullptr) {
            handler(state, &dl);
        }
        if (dl == nullptr) {
            break;
        }
        // A list may load another microcode; when it is not recognised there is
        // no family left to dispatch through.
        if (currentGBI == nullptr) {
            std::fprintf(
                stderr, "Display list task at 0x%08X loaded a microcode that is not recognised; the rest is skipped.\n",
                dlAddress);
            break;
        }
        // Stepping over the command in address arithmetic keeps a pointer that
        // a handler moved out of RDRAM comparable without forming it as an
        // object pointer first.
        dl = reinterpret_cast<DisplayList*>(reinterpret_cast<uintptr_t>(dl) + sizeof(DisplayList));
    }
    state->listProcessEnd();
}

void Interpreter::processRDPLists(uint32_t dlAddress, DisplayList* dlStart, DisplayList* dlEnd) {
    beginList(dlAddress);
    if (dlEnd == nullptr || dlStart >= dlEnd) {
        state->listProcessEnd();
        return;
    }
    uintptr_t start = uintptr_t(dlStart);
    uintptr_t end = uintptr_t(dlEnd);
    const uintptr_t rdramStart = uintptr_t(state->rdram);
    const uintptr_t rdramEnd = rdramStart + state->rdramSize;
    if (start < rdramStart || end > rdramEnd) {
        std::fprintf(stderr, "RDP command stream at 0x%08X reaches outside RDRAM; only the part inside is read.\n",
                     dlAddress);
        start = std::max(start, rdramStart);
        end = std::min(end, rdramEnd);
        if (start >= end) {
            state->listProcessEnd();
            return;
        }
    }

    // From here the walk counts in RDRAM addresses: a DP register holds any
    // byte address, so the stream is a run of the N64's bytes, and a command
    // off an 8-byte boundary is gathered byte by byte into an aligned copy.
    const uint8_t* rdram = state->rdram;
    uint32_t at = uint32_t(start - rdramStart);
    const uint32_t stop = uint32_t(end - rdramStart);
    RDP& rdp = *state->rdp;
    const auto handlerFor = [&rdp](uint32_t opcode) -> GBIFunction {
        return rdp.gbi != nullptr ? rdp.gbi->map[opcode] : nullptr;
    };

    if (rdp.partialCommandMissing != 0) {
        const uint32_t copied = std::min(rdp.partialCommandMissing, stop - at);
        guest::copyBytes(rdp.partialCommand, rdp.partialCommandSize, rdram, at, copied);
        at += copied;
        if (copied < rdp.partialCommandMissing) {
            rdp.partialCommandSize += copied;
            rdp.partialCommandMissing -= copied;
            state->listProcessEnd();
            return;
        }
        DisplayList* buffered = reinterpret_cast<DisplayList*>(rdp.partialCommand);
        if (const GBIFunction handler = handlerFor(buffered->commandByte() & 0x3F); handler != nullptr) {
            handler(state, &buffered);
        }
        rdp.resetPartialCommand();
    }

    DisplayList copy[RDP::PartialCommandBytes / sizeof(DisplayList)];
    while (at < stop) {
        const uint32_t opcode = guest::byteAt(rdram, at) & 0x3F;
        const bool extended = extendedOpCode != 0 && opcode == extendedOpCode && extendedFunction != nullptr;
        const uint32_t bytes = uint32_t(sizeof(DisplayList)) * (extended ? 1u : rdp.commandLengths[opcode]);
        if (!extended && bytes > stop - at) {
            rdp.partialCommandSize = stop - at;
            rdp.partialCommandMissing = bytes - rdp.partialCommandSize;
            guest::copyBytes(rdp.partialCommand, 0, rdram, at, rdp.partialCommandSize);
            break;
        }
        const bool inPlace = at % sizeof(DisplayList) == 0;
        DisplayList* command = reinterpret_cast<DisplayList*>(state->rdram + at);
        if (!inPlace) {
            // An extended command's word may run past the end of RDRAM.
            copy[0] = DisplayList();
            guest::copyBytes(reinterpret_cast<uint8_t*>(copy), 0, rdram, at,
                             std::min(bytes, uint32_t(state->rdramSize) - at));
            command = copy;
        }
        if (!extended) {
            // An RDP handler reads the command's words but cannot move the walk.
            if (const GBIFunction handler = handlerFor(opcode); handler != nullptr) {
                handler(state, &command);
            }
            at += bytes;
            continue;
        }
        // In place an extended command may take the words after it, or move
        // the walk, though never outside RDRAM or past the end. From a copy
        // it has only its own word.
        extendedFunction(state, &command);
        if (command == nullptr) {
            break;
        }
        const uintptr_t next = (inPlace ? uintptr_t(command) : rdramStart + at) + bytes;
        if (next < rdramStart || next >= end) {
            break;
        }
        at = uint32_t(next - rdramStart);
    }
    state->listProcessEnd();
}

} // namespace Vesk
