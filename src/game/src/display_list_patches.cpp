/*
 * Developer patch pass over a task's display lists in RDRAM. Environment switches pick commands to
 * blank, move off screen or rewrite, and every write goes through PatchRecord so the old word can
 * be put back. run_patch_pass walks the top-level list 8 bytes at a time up to its end command and
 * counts display-list calls. It hands the sub-list of the call with index 1 to the HUD
 * experiments. find_list_calls locates the first two calls, which the submission's HUD handling
 * works from.
 */
#include "display_list_patches.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "rdram_commands.h"

namespace pellnor::renderer {

namespace {

using quellmar::rdram_commands::word;

constexpr uint32_t op_call = 0x06;
constexpr uint32_t op_end = 0xB8;
constexpr uint32_t op_texture_rectangle = 0xE4;
constexpr uint32_t op_fill_rectangle = 0xF6;
constexpr uint32_t op_tile_size = 0xF2;
constexpr uint32_t op_texture_image = 0xFD;
constexpr uint32_t op_tile_sync = 0xE8;

// A rectangle from (1020, 1020) to (1023, 1023): outside any screen.
constexpr uint32_t off_screen_w0 = 0x00FFCFFC;
constexpr uint32_t off_screen_w1 = 0x00FF0FF0;

uint32_t opcode(uint32_t w0) { return w0 >> 24; }

// The commands of a sub-list up to (not including) its end command.
template <typename Visit>
void for_each_before_end(uint8_t* rdram, uint32_t list, Visit visit) {
    // Stops at the end command or at the edge of the RSP address space, whichever comes first; a
    // sub-list with no end command runs to that edge.
    for (uint32_t at = list; at < quellmar::rdram_commands::rsp_address_space; at += 8) {
        const uint32_t w0 = word(rdram, at);
        if (opcode(w0) == op_end) return;
        visit(at, w0, word(rdram, at + 4));
    }
}

bool bg_op_blanked(const DisplayListSwitches& switches, uint32_t op) {
    if (!switches.skip_bg_ops.has_value()) return false;
    char hex[3];
    // The opcode becomes two upper-case hex digits searched anywhere in the switch text, so
    // "E4,F6" blanks both. A match can also span two entries: "E4F6" matches 4F too.
    std::snprintf(hex, sizeof(hex), "%02X", op);
    return switches.skip_bg_ops->find(hex) != std::string::npos;
}

void hud_as_red_fills(uint8_t* rdram, uint32_t hud, PatchRecord& patches) {
    for_each_before_end(rdram, hud, [&](uint32_t at, uint32_t w0, uint32_t) {
        if (at == hud) {
            // The first two commands of the HUD become the fill setup; every texture rectangle
            // after them becomes a fill.
            patches.set(at, 0xBA001402); // cycle type: fill
            patches.set(at + 4, 0x00300000);
        } else if (at == hud + 8) {
            patches.set(at, 0xF7000000); // fill colour: pure red in 5-5-5-1
            patches.set(at + 4, 0xF801F801);
        } else if (opcode(w0) == op_texture_rectangle) {
            // OR-ing 0xF6 into the top byte turns 0xE4 into 0xF6 (0xE4 | 0xF6 = 0xF6) and keeps
            // the coordinates in the low 24 bits; w1 is left as it was.
            patches.set(at, w0 | 0xF6000000); // a fill over the same rectangle
        } else {
            // Every other command before the end command becomes two zero words.
            patches.set(at, 0);
            patches.set(at + 4, 0);
        }
    });
}

void hud_alpha_compare(uint8_t* rdram, uint32_t hud, const std::string& value, PatchRecord& patches) {
    // Runs only when the HUD's second command is a tile sync. That command is replaced, and its
    // second word takes the switch's number, with atoi giving 0 for text that is not a number.
    if (opcode(word(rdram, hud + 8)) != op_tile_sync) return;
    patches.set(hud + 8, 0xB9000002);
    patches.set(hud + 12, uint32_t(std::atoi(value.c_str())));
}

void hud_wide(uint8_t* rdram, uint32_t hud, PatchRecord& patches) {
    for_each_before_end(rdram, hud, [&](uint32_t at, uint32_t w0, uint32_t w1) {
        if (opcode(w0) != op_texture_rectangle) return;
        patches.set(at, (w0 & 0xFF000FFF) | (0x4FC << 12)); // lower-right x 319.0
        patches.set(at + 4, w1 & 0xFF000FFF);                // upper-left x 0
    });
}

void hud_texture_swap(uint8_t* rdram, uint32_t list_start, uint32_t call, uint32_t hud, PatchRecord& patches) {
    uint32_t texture16 = 0;
    uint32_t other = 0;
    uint32_t other_w0 = 0;
    for (uint32_t at = list_start; at < call; at += 8) {
        const uint32_t w0 = word(rdram, at);
        if (opcode(w0) != op_texture_image) continue;
        // Texture images whose bits 19 to 20 equal 2 fill texture16 and the rest fill other, each
        // taking the first found before the HUD's call; the HUD's texture images are then pointed
        // at the one of their own kind.
        if (((w0 >> 19) & 3) == 2) {
            if (texture16 == 0) texture16 = word(rdram, at + 4);
        } else if (other == 0) {
            other = word(rdram, at + 4);
            other_w0 = w0;
        }
    }
    // An address of 0 counts as not found, so nothing in the HUD changes unless both kinds were
    // seen.
    if (texture16 == 0 || other == 0) return;
    for_each_before_end(rdram, hud, [&](uint32_t at, uint32_t w0, uint32_t) {
        if (opcode(w0) != op_texture_image) return;
        if (((w0 >> 19) & 3) == 2) {
            patches.set(at + 4, texture16);
        } else {
            patches.set(at + 4, other);
            patches.set(at, other_w0);
        }
    });
}

void hud_experiments(uint8_t* rdram, uint32_t list_start, uint32_t call, uint32_t hud, PatchRecord& patches) {
    // Each experiment has its own switch and they run in this order, so with several set a later
    // one works on words an earlier one already changed. The red fills skip a HUD that begins with
    // its end command.
    if (switch_set("QUELLMAR_HUD_FILL") && opcode(word(rdram, hud)) != op_end) hud_as_red_fills(rdram, hud, patches);
    if (const auto value = switch_text("QUELLMAR_HUD_NO_AC")) hud_alpha_compare(rdram, hud, *value, patches);
    if (switch_set("QUELLMAR_HUD_WIDE")) hud_wide(rdram, hud, patches);
    if (switch_set("QUELLMAR_HUD_TEX_SWAP")) hud_texture_swap(rdram, list_start, call, hud, patches);
}

} // namespace

void PatchRecord::set(uint32_t address, uint32_t value) {
    // Rounding down to a word keeps the record and the write on the same word, and the old value
    // is read before the store.
    address &= ~3u;
    changes.emplace_back(address, word(rdram, address));
    quellmar::rdram_commands::set_word(rdram, address, value);
}

void PatchRecord::restore() {
    for (auto change = changes.rbegin(); change != changes.rend(); ++change) {
        quellmar::rdram_commands::set_word(rdram, change->first, change->second);
    }
    // Clearing makes a second restore, such as the destructor's after an explicit one, do nothing.
    changes.clear();
}

TopLevelList::TopLevelList(uint32_t start, uint32_t size)
    : start(start), end(uint32_t(std::min<uint64_t>(uint64_t(start) + size, quellmar::rdram_commands::rsp_address_space))) {}

ListCalls find_list_calls(uint8_t* rdram, const TopLevelList& list) {
    ListCalls calls;
    for (uint32_t at = list.start; at < list.end; at += 8) {
        const uint32_t op = opcode(word(rdram, at));
        // Calls after the end command are not counted, and the search stops at the second call.
        if (op == op_end) break;
        if (op != op_call) continue;
        if (calls.first == 0) {
            calls.first = at;
        } else {
            calls.second = at;
            break;
        }
    }
    return calls;
}

void run_patch_pass(uint8_t* rdram, const TopLevelList& list, const DisplayListSwitches& switches,
                    PatchRecord& patches) {
    long lo = 0;
    long hi = 0;
    // skip_dls is read as "lo-hi", and calls with index from lo up to but not including hi are
    // disabled, so "2-4" disables the third and fourth calls. Text that does not match leaves hi
    // at 0, and then nothing is disabled.
    std::sscanf(switches.skip_dls.value_or("").c_str(), "%ld-%ld", &lo, &hi);
    long call_index = 0;
    for (uint32_t at = list.start; at < list.end; at += 8) {
        const uint32_t w0 = word(rdram, at);
        uint32_t w1 = word(rdram, at + 4);
        const uint32_t op = opcode(w0);
        // Bits 12 to 23 hold lower-right s in quarters, so 0x7FC is 511.0 and 0x800 (512.0) is
        // clamped down to it; w1 is updated for the rest of this step as well.
        if (op == op_tile_size && switch_set("QUELLMAR_CLAMP_BG_TILES") && (w1 & 0xFFF000) > 0x7FC000) {
            w1 = (w1 & 0xFF000FFF) | 0x7FC000; // lower-right s 511.0
            patches.set(at + 4, w1);
        }
        if (op == op_end) break;
        // Blanking wins over the other cases: a listed opcode is zeroed even when it is a
        // rectangle or a call, and a blanked call is not counted.
        if (bg_op_blanked(switches, op)) {
            patches.set(at, 0);
            patches.set(at + 4, 0);
        } else if (op == op_texture_rectangle) {
            if (switch_set("QUELLMAR_SKIP_TEXRECTS")) {
                // The rectangle keeps its opcode but draws at the off-screen coordinates.
                patches.set(at, (op_texture_rectangle << 24) | off_screen_w0);
                patches.set(at + 4, off_screen_w1);
            }
        } else if (op == op_fill_rectangle) {
            if (switch_set("QUELLMAR_SKIP_FILLS")) {
                patches.set(at, (op_fill_rectangle << 24) | off_screen_w0);
                patches.set(at + 4, off_screen_w1);
            }
        } else if (op == op_call) {
            // The call with index 1 is taken as the HUD. w1 & 0x3FFFF8 keeps an 8-byte-aligned
            // offset below 4 MiB. The experiments run before the skip range, so they patch the HUD
            // even when its call is then disabled.
            if (call_index == 1) hud_experiments(rdram, list.start, at, w1 & 0x3FFFF8, patches);
            if (lo <= call_index && call_index < hi) patches.set(at, 0); // a no-op; w1 stays
            ++call_index;
        }
    }
}

} // namespace pellnor::renderer
