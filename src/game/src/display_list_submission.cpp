/*
 * Sends each graphics task to the renderer, reading developer switches from the environment once,
 * on the first submission. submit counts tasks and can log or dump them. Turbo3D tasks go through
 * a translator and run under the standard microcode, while other tasks run under their own. For
 * ordinary lists, the patch pass and the HUD handling record their changes in one PatchRecord,
 * which is undone once the renderer has processed the list.
 */
#include "pellnor/display_list_submission.h"

#include <cstdio>

#include "display_list_dumps.h"
#include "display_list_patches.h"
#include "pellnor/hud_list_rewrite.h"
#include "pellnor/turbo3d_translator.h"
#include "rdram_commands.h"

namespace pellnor::renderer {

namespace {

using quellmar::rdram_commands::set_word;
using quellmar::rdram_commands::word;

// Keeps the low 26 bits of task addresses.
constexpr uint32_t address_mask = 0x3FFFFFF;
constexpr uint32_t rdram_dump_bytes = 0x800000;
constexpr uint32_t turbo3d_dump_bytes = 0x300000;

std::filesystem::path dump_path(const std::filesystem::path& folder, const char* format, long number) {
    char name[128];
    // The format takes the number, so "quellmar_task_%ld.bin" with 12 gives quellmar_task_12.bin;
    // a longer name than the buffer holds is cut.
    std::snprintf(name, sizeof(name), format, number);
    return folder / name;
}

// One line either way: a dump that was asked for and not written is said.
bool dump(const std::filesystem::path& path, uint8_t* rdram, uint32_t offset, uint32_t bytes) {
    const std::string reason = write_rdram_dump(path, rdram, offset, bytes);
    if (reason.empty()) return true;
    std::fprintf(stderr, "[quellmar] could not write the dump %s: %s\n", path.c_str(), reason.c_str());
    return false;
}

} // namespace

DisplayListSubmission::DisplayListSubmission(uint8_t* rdram, DisplayListRenderer& renderer,
                                             std::filesystem::path dump_folder)
    : rdram(rdram), renderer(renderer), dump_folder(std::move(dump_folder)) {}

void DisplayListSubmission::announce(const OSTask& task) {
    const uint32_t ucode = task.ucode & address_mask;
    // insert reports whether the entry is new, so each microcode address is logged once per
    // submission object.
    if (logged_ucodes.insert(ucode).second) {
        std::fprintf(stderr, "[quellmar] graphics task with ucode 0x%08X data 0x%08X\n", ucode,
                     task.ucode_data & address_mask);
    }
}

void DisplayListSubmission::submit(const OSTask& task) {
    // Later changes to the environment have no effect once the switches are read.
    if (!switches.has_value()) switches = DisplayListSwitches::from_environment();
    renderer.reset_rsp();
    ++task_counter;
    const uint32_t ucode = task.ucode & address_mask;
    // log_tasks is -1 when unset; otherwise tasks after that count are logged, so 0 logs every
    // task and 10 starts at task 11.
    if (switches->log_tasks >= 0 && task_counter > uint64_t(switches->log_tasks)) {
        std::fprintf(stderr, "[quellmar] task #%llu ucode 0x%05X data 0x%06X size 0x%X\n",
                     static_cast<unsigned long long>(task_counter), ucode, task.data_ptr & 0xFFFFFF, task.data_size);
    }
    // The comparison uses the counter after this task's increment.
    if (switches->dump_task >= 0 && uint64_t(switches->dump_task) == task_counter) dump_task(task);
    if (ucode == turbo3d_ucode) {
        submit_turbo3d(task);
    } else {
        submit_display_list(task);
    }
}

void DisplayListSubmission::dump_task(const OSTask& task) {
    const std::filesystem::path path = dump_path(dump_folder, "quellmar_task_%ld.bin", switches->dump_task);
    if (!dump(path, rdram, 0, rdram_dump_bytes)) return;
    std::fprintf(stderr, "[quellmar] dumped task %ld (ucode 0x%05X, data 0x%06X) to %s\n", switches->dump_task,
                 task.ucode & address_mask, task.data_ptr & 0xFFFFFF, path.c_str());
}

void DisplayListSubmission::submit_turbo3d(const OSTask& task) {
    // With QUELLMAR_NO_T3D set, Turbo3D tasks draw nothing.
    if (switches->no_t3d) return;
    // The translator returns the RDRAM address of its translated list, which is dumped from and
    // then run.
    const uint32_t list = quellmar::translate_turbo3d(rdram, task.data_ptr & address_mask, task.data_size);
    // Post-increment: the number compared with dump_t3d is the counter before this task.
    const uint64_t number = turbo3d_counter++;
    if (switches->dump_t3d >= 0 && uint64_t(switches->dump_t3d) == number) {
        const std::filesystem::path path = dump_path(dump_folder, "quellmar_t3d_%ld.bin", switches->dump_t3d);
        if (dump(path, rdram, list, turbo3d_dump_bytes)) {
            std::fprintf(stderr, "[quellmar] dumped translated Turbo3D DL %ld to %s\n", switches->dump_t3d,
                         path.c_str());
        }
    }
    renderer.load_ucode(standard_ucode, standard_ucode_data);
    renderer.process_display_lists(list);
}

void DisplayListSubmission::submit_display_list(const OSTask& task) {
    // Restores every patched word however the submission ends.
    PatchRecord patches(rdram);
    // The patch pass runs only when QUELLMAR_SKIP_DLS is set, even for the other switches it
    // reads; 0x3FFFFC gives a word-aligned start.
    if (switches->skip_dls.has_value()) {
        run_patch_pass(rdram, TopLevelList(task.data_ptr & 0x3FFFFC, task.data_size), *switches, patches);
    }
    const uint32_t ucode = task.ucode & address_mask;
    renderer.load_ucode(ucode, task.ucode_data & address_mask);
    // When the late path succeeds it has already drawn the frame and skips apply_hud_fix; without
    // a second call the normal path follows.
    if (switches->hud_late && submit_late_hud(task, patches)) return;
    // apply_hud_fix runs only for the standard microcode.
    if (!switches->no_hud_fix && ucode == standard_ucode) apply_hud_fix(task, patches);
    renderer.process_display_lists(task.data_ptr & address_mask);
    // The words are back in place before returning; the destructor then finds nothing left to
    // restore.
    patches.restore();
}

bool DisplayListSubmission::submit_late_hud(const OSTask& task, PatchRecord& patches) {
    const ListCalls calls = find_list_calls(rdram, TopLevelList(task.data_ptr & 0x3FFFF8, task.data_size));
    // Without a second call there is no HUD to move, and nothing has been patched here yet.
    if (calls.second == 0) return false;
    const uint32_t first_list = word(rdram, calls.first + 4);
    const uint32_t hud = word(rdram, calls.second + 4);
    // The frame without its HUD (its first sub-list still runs inside it), then
    // the first sub-list again, then the HUD.
    patches.set(calls.second, 0);
    patches.set(calls.second + 4, 0);
    // Call the frame, call the first sub-list, call the HUD, then end. With data_ptr 0x80123450
    // the first call goes to 0x00123450 after the mask.
    const uint32_t commands[8] = {0x06000000, task.data_ptr & address_mask, 0x06000000, first_list,
                                  0x06000000, hud,                          0xB8000000, 0};
    // These words are written directly, not recorded, so they stay in RDRAM after restore.
    for (uint32_t i = 0; i < 8; ++i) set_word(rdram, late_hud_list_address + 4 * i, commands[i]);
    renderer.process_display_lists(late_hud_list_address);
    patches.restore();
    return true;
}

void DisplayListSubmission::apply_hud_fix(const OSTask& task, PatchRecord& patches) {
    const ListCalls calls = find_list_calls(rdram, TopLevelList(task.data_ptr & 0x3FFFF8, task.data_size));
    if (calls.second == 0) return;
    // A result of 0 leaves the call alone; any other result redirects the HUD call for this
    // submission only.
    if (const uint32_t rewritten = quellmar::rewrite_2d_list(rdram, word(rdram, calls.second + 4))) {
        patches.set(calls.second + 4, rewritten);
    }
}

} // namespace pellnor::renderer
