#include "vesk_dl/vesk_interpreter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "vesk_dl/vesk_state.h"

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

    DisplayList* dl = dlStart;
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

    RDP& rdp = *state->rdp;
    const auto handlerFor = [&rdp](uint32_t opcode) -> GBIFunction {
        return rdp.gbi != nullptr ? rdp.gbi->map[opcode] : nullptr;
    };

    if (rdp.partialCommandMissing != 0) {
        const uint32_t copied = uint32_t(std::min<uintptr_t>(rdp.partialCommandMissing, end - start));
        std::memcpy(rdp.partialCommand + rdp.partialCommandSize, reinterpret_cast<const void*>(start), copied);
        start += copied;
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

    DisplayList* dl = reinterpret_cast<DisplayList*>(start);
    // An extended command may move the walk, but never outside RDRAM or past the end.
    while (dl != nullptr && uintptr_t(dl) >= rdramStart && uintptr_t(dl) < end) {
        const uint32_t opcode = dl->commandByte() & 0x3F;
        uint32_t length = 1;
        if (extendedOpCode != 0 && opcode == extendedOpCode && extendedFunction != nullptr) {
            extendedFunction(state, &dl);
        } else {
            length = rdp.commandLengths[opcode];
            const uintptr_t commandEnd = uintptr_t(dl) + 8u * length;
            if (commandEnd > end) {
                const uint32_t have = uint32_t(end - uintptr_t(dl));
                std::memcpy(rdp.partialCommand, dl, have);
                rdp.partialCommandSize = have;
                rdp.partialCommandMissing = 8u * length - have;
                break;
            }
            if (const GBIFunction handler = handlerFor(opcode); handler != nullptr) {
                DisplayList* command = dl;
                handler(state, &command);
            }
        }
        if (dl == nullptr) {
            break;
        }
        dl = reinterpret_cast<DisplayList*>(uintptr_t(dl) + 8u * length);
    }
    state->listProcessEnd();
}

} // namespace Vesk
