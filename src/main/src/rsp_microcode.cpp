/*
 * Picks RSP microcode by task type: audio tasks get aspMain, and any other type is logged and gets
 * nullptr.
 */
#include <cstdio>

#include "pellnor/game_description.h"
#include "rsp/aspMain.h"

morvex::rsp::microcode_t* get_rsp_microcode(const OSTask* task) {
    if (task->type == morvex::ultra::task_audio) {
        return aspMain;
    }
    std::fprintf(stderr, "Unknown task: %u\n", task->type);
    return nullptr;
}
