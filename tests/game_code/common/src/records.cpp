/*
 * Writes game records straight into emulated RDRAM: a mode table row, one controller's pad state,
 * the four button tables and an OS task record. Each writer finds its row from a base address and
 * stride in the memory maps and sets fields at their offsets, so it needs nothing else.
 */
#include "game_test/records.h"

#include "game_kernel/memory_map.h"
#include "game_sdk/memory_map.h"

namespace quellmar::test {

void write_mode_entry(morvex::test::Rdram& memory, uint16_t mode, const ModeEntry& entry) {
    using namespace quellmar::kernel;
    // Rows are fixed-size, so mode 3 is at the table base plus 3 * mode_entry::size.
    const uint32_t row = mode_table.address + mode * mode_entry::size;
    memory.set_u32(row + mode_entry::runner.offset, entry.runner);
    const Field<uint8_t> clear[3] = {mode_entry::clear_red, mode_entry::clear_green, mode_entry::clear_blue};
    const Field<uint8_t> fog[3] = {mode_entry::fog_red, mode_entry::fog_green, mode_entry::fog_blue};
    for (int i = 0; i < 3; i++) {
        memory.set_u8(row + clear[i].offset, entry.clear_colour[i]);
        memory.set_u8(row + fog[i].offset, entry.fog_colour[i]);
    }
    // fog_min and fog_max are truncated to 16 bits, so values outside that range wrap.
    memory.set_u16(row + mode_entry::fog_min.offset, static_cast<uint16_t>(entry.fog_min));
    memory.set_u16(row + mode_entry::fog_max.offset, static_cast<uint16_t>(entry.fog_max));
}

void write_pad(morvex::test::Rdram& memory, uint32_t port, uint16_t buttons, int8_t stick_x, int8_t stick_y) {
    // Each port has a 6-byte block: buttons at 0, stick x at 2, stick y at 3, a cleared byte at 4;
    // port 1 starts 6 bytes after port 0 and byte 5 is left as is.
    const uint32_t pad = kernel::controller_data.address + 6 * port;
    memory.set_u16(pad, buttons);
    memory.set_u8(pad + 2, static_cast<uint8_t>(stick_x));
    memory.set_u8(pad + 3, static_cast<uint8_t>(stick_y));
    memory.set_u8(pad + 4, 0);
}

void write_identity_button_tables(morvex::test::Rdram& memory) {
    using namespace quellmar::kernel;
    // Entry i holds i shifted to its table's bit position (0, 4, 8, 12), so a value read back
    // shows which table and entry produced it: face entry 3 gives 0x3000.
    for (uint32_t i = 0; i < c_button_table.count; i++) memory.set_u32(c_button_table.address + 4 * i, i);
    for (uint32_t i = 0; i < shoulder_table.count; i++) memory.set_u32(shoulder_table.address + 4 * i, i << 4);
    for (uint32_t i = 0; i < pad_table.count; i++) memory.set_u32(pad_table.address + 4 * i, i << 8);
    for (uint32_t i = 0; i < face_table.count; i++) memory.set_u32(face_table.address + 4 * i, i << 12);
}

void write_os_task(morvex::test::Rdram& memory, uint32_t address, uint32_t type, uint32_t data_ptr,
                   uint32_t data_size) {
    // Every word is first set to 0xA000 plus its offset, so a field read without being set shows
    // where it lies: the word at 0x10 reads 0xA010.
    for (uint32_t offset = 0; offset < sdk::os_task::size; offset += 4)
        memory.set_u32(address + offset, 0xA000u + offset);
    memory.set_u32(address + sdk::os_task::type.offset, type);
    memory.set_u32(address + sdk::os_task::data_ptr.offset, data_ptr);
    memory.set_u32(address + sdk::os_task::data_size.offset, data_size);
}

} // namespace quellmar::test
