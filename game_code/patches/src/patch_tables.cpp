// Tables of the patch image (generated form).

#include "quellmar/patches.h"

namespace quellmar::patches {

namespace {

FuncEntry section_1_text_funcs[] = {
    {quellmar_patches_placeholder, 0x0, 0x8},
};

} // namespace

const char kq_patches_bin[] = {
    0x03, static_cast<char>(0xE0),
    0x00, 0x08, // jr $ra
    0x00, 0x00,
    0x00, 0x00, // nop
};
const size_t kq_patches_bin_size = sizeof(kq_patches_bin);

SectionTableEntry section_table[] = {
    {0x0, patch_code_address, 0x8, section_1_text_funcs, 1, nullptr, 0, 1},
};

const FunctionExport export_table[] = {
    {nullptr, 0},
};

const char* const event_names[] = {
    nullptr,
};

} // namespace quellmar::patches
