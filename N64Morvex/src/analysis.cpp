/*
 * Finds the jump tables of one function in a forward pass over its instructions. The pass tracks,
 * for each register and each stack word, how a value was built: a lui upper half, an addiu low
 * half, an added index register, or a word loaded through gp from a global offset table.
 * analyze_function feeds each instruction to analyze_instruction, which updates the 32 register
 * states and the stack slots. At a jr whose register holds a loaded table word, it records a
 * JumpTable. After the pass, offset-table references become addresses, the tables are sorted, and
 * each is sized by reading words from the image until one falls outside the function's code.
 */
#include "N64Morvex/analysis.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <span>

namespace N64Morvex {
namespace {

using mips::InstrId;

// MIPS ABI register numbers of the global pointer, stack pointer and return address.
constexpr int reg_gp = 28;
constexpr int reg_sp = 29;
constexpr int reg_ra = 31;

// A stack word accessed by lw/sw through sp; false after a message when the
// offset is unaligned or negative.
bool stack_slot(const mips::Instruction& instruction, const char* access, std::vector<RegState>& stack_states,
                size_t& slot) {
    int32_t offset = instruction.simm16();
    // The signed 16-bit offset indexes a vector of words, so offset 0x14 is slot 5 and the vector
    // grows to six entries. A negative offset such as -4 passes this alignment test, since -4 % 4
    // is 0, and is caught by the next check.
    if (offset % 4 != 0) {
        fmt::print(stderr, "Invalid alignment on offset for {} stack: {}\n", access, offset);
        return false;
    }
    if (offset < 0) {
        fmt::print(stderr, "Negative offset for {} stack: {}\n", access, offset);
        return false;
    }
    slot = size_t(offset) / 4;
    // A load grows the vector too, so reloading a slot never written reads a default-constructed
    // state, the same value the code uses to clear a register.
    if (stack_states.size() <= slot) {
        stack_states.resize(slot + 1);
    }
    return true;
}

// The order of the tests sets which pattern wins. An index added to an offset-table load comes
// first, then gp added to a loaded table word, then an index added to a lui upper half. Only when
// none applies does an add with r0 copy the other register. In the indexed cases rd takes the
// base's state plus the add's vram and the index register, both of which end up in the recorded
// table.
void analyze_addu(const mips::Instruction& instruction, RegState (&regs)[32]) {
    int rd = instruction.rd();
    int rs = instruction.rs();
    int rt = instruction.rt();
    auto add_index = [&](int base, int other) {
        RegState state = regs[base];
        state.addu_vram = instruction.vram();
        state.addend_reg = static_cast<uint8_t>(other);
        state.has_addend = true;
        regs[rd] = state;
    };
    // Exactly one operand must carry the state; when both or neither do, the add is not an index
    // step.
    if (regs[rs].has_got_load != regs[rt].has_got_load) {
        regs[rs].has_got_load ? add_index(rs, rt) : add_index(rt, rs);
    } else if ((rs == reg_gp || rt == reg_gp) && regs[rs].holds_got_table_entry != regs[rt].holds_got_table_entry) {
        // Adding gp to a word of a position-independent table keeps it a jump target.
        regs[rd] = regs[rs].holds_got_table_entry ? regs[rs] : regs[rt];
    } else if (regs[rs].has_lui != regs[rt].has_lui) {
        regs[rs].has_lui ? add_index(rs, rt) : add_index(rt, rs);
    } else if (rs == 0) {
        regs[rd] = regs[rt];
    } else if (rt == 0) {
        regs[rd] = regs[rs];
    } else {
        // Any other sum drops all tracking.
        regs[rd] = RegState{};
    }
}

// A register move (or, daddu with r0 as one operand) keeps the tracking.
void analyze_move(const mips::Instruction& instruction, RegState (&regs)[32]) {
    int rd = instruction.rd();
    if (instruction.rs() == 0) {
        regs[rd] = regs[instruction.rt()];
    } else if (instruction.rt() == 0) {
        regs[rd] = regs[instruction.rs()];
    } else {
        regs[rd] = RegState{};
    }
}

// A load through lui plus index gives a table word whose address is the upper half plus one low
// half. A load through an offset-table load plus index gives a word whose address is only known
// after the pass. A plain load from gp, in a section with an offset table, starts that second
// chain. Any other load leaves rt untracked.
void analyze_lw(const mips::Instruction& instruction, RegState (&regs)[32], bool section_has_got) {
    int rt = instruction.rt();
    const RegState base = regs[instruction.rs()];
    uint16_t imm = instruction.imm16();
    RegState result;
    if (base.has_lui && base.has_addend) {
        // Two low halves (an addiu and a load offset) cannot both belong to the table address.
        if (!(imm != 0 && base.has_addiu)) {
            result.table_lw_vram = instruction.vram();
            result.table_addu_vram = base.addu_vram;
            // Example: lui 0x8010 then a load offset of 0x1230 gives 0x80101230, while offset
            // 0x8000 sign-extends to -0x8000 and gives 0x800F8000. With a zero load offset, the
            // addiu's low half is used instead.
            result.table_address = base.lui_value + (imm != 0 ? uint32_t(instruction.simm16()) : base.addiu_offset);
            result.table_addend_reg = base.addend_reg;
            result.holds_table_entry = true;
        }
    } else if (base.has_got_load && base.has_addend) {
        result.table_lw_vram = instruction.vram();
        result.table_addu_vram = base.addu_vram;
        // Only the load's unsigned offset is kept here; analyze_function later adds the section's
        // ram address and the offset-table word to it.
        result.table_address = imm;
        result.table_addend_reg = base.addend_reg;
        result.got_offset = base.got_offset;
        result.holds_got_table_entry = true;
    } else if (instruction.rs() == reg_gp && section_has_got) {
        result.has_got_load = true;
        result.got_offset = imm;
    }
    regs[rt] = result;
}

// Records the table at its jr, along with the address, the index register and the vram of the lw
// and addu that built it. The offset-table slot is kept only for tables reached through gp, and
// analyze_function tests for it to resolve them.
void add_table(const mips::Instruction& instruction, const RegState& state, bool through_got, FunctionStats& stats) {
    JumpTable table;
    table.vram = state.table_address;
    table.addend_reg = state.table_addend_reg;
    table.lw_vram = state.table_lw_vram;
    table.addu_vram = state.table_addu_vram;
    table.jr_vram = instruction.vram();
    if (through_got) {
        table.got_offset = state.got_offset;
    }
    stats.jump_tables.push_back(std::move(table));
}

// A range of the code image that analysis reads table words from.
struct ReadWindow {
    std::span<const uint8_t> image;
    uint64_t begin = 0;
    uint64_t end = 0;

    // Reads a big-endian word at image position `position` only when all four bytes lie within
    // [begin, end). The sum is taken on 64 bits so a position near 0xFFFFFFFF cannot wrap. Bytes
    // 01 02 03 04 give 0x01020304.
    bool read(uint32_t position, uint32_t& word) const {
        if (position < begin || uint64_t(position) + 4 > end) {
            return false;
        }
        const uint8_t* p = image.data() + position;
        word = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
        return true;
    }
};

// Where a table's words lie. Compilers put tables in read-only data, a
// section of its own in a mod of several sections, so the table is read from
// the context's section that holds its address, and that section is the one
// whose current address the switch subtracts. An address no section holds is
// read at the function's own distance between address and image position,
// anywhere in the image.
struct TableLocation {
    uint16_t section_index = 0;
    uint32_t rom = 0;
    ReadWindow window;
};

// Takes the first section whose ram range holds vram, and clamps its window to the image so a
// section reaching past the image's end reads only what exists. Example: a section at ram
// 0x80200000 and rom 0x1000 puts vram 0x80200010 at rom 0x1010.
TableLocation locate_table(const Context& context, const Function& function, uint32_t vram) {
    for (size_t i = 0; i < context.sections.size(); i++) {
        const Section& section = context.sections[i];
        if (vram >= section.ram_addr && uint64_t(vram) < uint64_t(section.ram_addr) + section.size) {
            uint64_t begin = std::min<uint64_t>(section.rom_addr, context.rom.size());
            uint64_t end = std::min<uint64_t>(uint64_t(section.rom_addr) + section.size, context.rom.size());
            return {uint16_t(i), section.rom_addr + (vram - section.ram_addr), {context.rom, begin, end}};
        }
    }
    // No section holds the address, so it is mapped with the function's own ram-to-rom distance
    // and the whole image is readable.
    return {function.section_index, function.rom_addr + (vram - function.vram), {context.rom, 0, context.rom.size()}};
}

// Goes to standard output, unlike the stack-offset messages, which go to standard error.
void print_sizing_failure(const JumpTable& table) {
    fmt::print("Failed to determine size of jump table at 0x{:08X} for instruction at 0x{:08X}\n", table.vram,
               table.jr_vram);
}

} // namespace

// Applies one instruction to the register and stack states. It returns false only when a lw or sw
// through sp has an unusable offset.
bool analyze_instruction(const mips::Instruction& instruction, const Function&, FunctionStats& stats,
                         RegState (&reg_states)[32], std::vector<RegState>& stack_states, bool section_has_got) {
    RegState(&regs)[32] = reg_states;
    int rs = instruction.rs();
    int rt = instruction.rt();
    switch (instruction.id()) {
    // lui starts a fresh state, dropping whatever the register tracked; lui 0x8010 gives lui_value
    // 0x80100000.
    case InstrId::cpu_lui:
        regs[rt] = RegState{};
        regs[rt].lui_value = uint32_t(instruction.imm16()) << 16;
        regs[rt].has_lui = true;
        return true;
    case InstrId::cpu_addiu: {
        RegState state = regs[rs];
        // A second low half on top of one makes the value untracked. Otherwise rt takes rs's state
        // plus the sign-extended offset, so lui 0x8010 then addiu -0x1000 stores 0xFFFFF000, which
        // analyze_lw sums to 0x800FF000 modulo 2^32.
        if (state.has_addiu) {
            regs[rt] = RegState{};
        } else {
            state.addiu_offset = uint32_t(instruction.simm16());
            state.has_addiu = true;
            regs[rt] = state;
        }
        return true;
    }
    case InstrId::cpu_addu: analyze_addu(instruction, regs); return true;
    case InstrId::cpu_or:
    // or and daddu are followed only as moves with r0.
    case InstrId::cpu_daddu: analyze_move(instruction, regs); return true;
    case InstrId::cpu_lw:
        // Loads and stores through sp move tracked states between registers and stack words, so a
        // table base that is spilled and reloaded keeps its tracking.
        if (rs == reg_sp) {
            size_t slot;
            if (!stack_slot(instruction, "lw from", stack_states, slot)) {
                return false;
            }
            regs[rt] = stack_states[slot];
            return true;
        }
        analyze_lw(instruction, regs, section_has_got);
        return true;
    case InstrId::cpu_sw:
        if (rs == reg_sp) {
            size_t slot;
            if (!stack_slot(instruction, "sw to", stack_states, slot)) {
                return false;
            }
            stack_states[slot] = regs[rt];
        }
        return true;
    case InstrId::cpu_jr:
        // jr ra is a return, never a table jump.
        if (rs == reg_ra) {
            return true;
        }
        if (regs[rs].holds_table_entry) {
            add_table(instruction, regs[rs], false, stats);
        } else if (regs[rs].holds_got_table_entry) {
            add_table(instruction, regs[rs], true, stats);
        }
        return true;
    default:
        // Any other instruction clears each register it writes, so a stale state never reaches a
        // later jr.
        if (instruction.writes_rd()) {
            regs[instruction.rd()] = RegState{};
        }
        if (instruction.writes_rt()) {
            regs[rt] = RegState{};
        }
        return true;
    }
}

bool analyze_function(const Context& context, const Function& function,
                      const std::vector<mips::Instruction>& instructions, FunctionStats& stats) {
    const Section* section =
        function.section_index < context.sections.size() ? &context.sections[function.section_index] : nullptr;
    // Only a function whose section has an offset-table address follows gp loads.
    bool section_has_got = section && section->got_address.has_value();

    // All registers start untracked, and stack slots appear as sp offsets are first used.
    RegState reg_states[32]{};
    std::vector<RegState> stack_states;
    for (const mips::Instruction& instruction : instructions) {
        if (!analyze_instruction(instruction, function, stats, reg_states, stack_states, section_has_got)) {
            return false;
        }
    }

    if (section_has_got) {
        // The global offset table lies in the function's own section.
        ReadWindow got_window{context.rom, std::min<uint64_t>(section->rom_addr, context.rom.size()),
                              std::min<uint64_t>(uint64_t(section->rom_addr) + section->size, context.rom.size())};
        for (JumpTable& table : stats.jump_tables) {
            if (!table.got_offset) {
                continue;
            }
            // The offset-table word is read at the function's own ram-to-rom distance, inside the
            // function's section. Added to the section's ram address and the load offset, it gives
            // the table's address: ram 0x80000000, offset 0x20 and word 0x400 give 0x80000420.
            uint32_t position = function.rom_addr + (*section->got_address + *table.got_offset - function.vram);
            uint32_t word;
            if (!got_window.read(position, word)) {
                print_sizing_failure(table);
                return false;
            }
            table.vram = section->ram_addr + table.vram + word;
        }
    }

    if (stats.jump_tables.empty()) {
        return true;
    }
    // Sorting lets each table stop where the next begins. If two tables share an address, the
    // first gets an empty range and fails sizing.
    std::sort(stats.jump_tables.begin(), stats.jump_tables.end(),
              [](const JumpTable& a, const JumpTable& b) { return a.vram < b.vram; });

    // One past the function's last word: 0x40 words at 0x80001000 end at 0x80001100.
    uint64_t code_end = uint64_t(function.vram) + 4 * uint64_t(function.words.size());
    for (size_t i = 0; i < stats.jump_tables.size(); i++) {
        JumpTable& table = stats.jump_tables[i];
        uint64_t scan_end = i + 1 < stats.jump_tables.size() ? stats.jump_tables[i + 1].vram : 0xFFFFFFFFu;
        TableLocation location = locate_table(context, function, table.vram);
        table.rom = location.rom;
        table.section_index = location.section_index;
        // Words are taken while they point into the function's code; the first one that does not
        // ends the table.
        for (uint64_t address = table.vram; address < scan_end; address += 4) {
            uint32_t value;
            // The end of the table's section (or of the image) ends the table.
            if (!location.window.read(table.rom + uint32_t(address - table.vram), value)) {
                break;
            }
            if (table.got_offset && section_has_got) {
                // Entries of an offset-table switch are offsets from the offset-table address, so
                // they are made absolute before the range test.
                value += *section->got_address;
            }
            if (value < function.vram || value >= code_end) {
                break;
            }
            table.entries.push_back(value);
        }
        // A table with no entries is an error and stops the analysis.
        if (table.entries.empty()) {
            print_sizing_failure(table);
            return false;
        }
    }
    return true;
}

} // namespace N64Morvex
