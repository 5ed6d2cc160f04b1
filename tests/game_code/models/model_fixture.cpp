/*
 * Fakes the kernel calls that model code makes (mem_alloc, mem_fill, str_concat, asset_find) so
 * that they work directly on guest memory, and gives the tests two separate bump allocators: one
 * for blocks the game code allocates and one for scratch records the tests build. add_asset fills
 * the asset table and memory slots, and records the name and tag that the asset_find fake answers
 * for. place_model and load_model run in that order: the file goes into scratch behind a chunk
 * header, and then the game's loader is called on it. SetUp must run first in each test, because
 * it resets the fakes and both cursors.
 */
#include "model_fixture.h"

#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"

namespace quellmar::test {

namespace {
constexpr uint32_t heap_base = 0x80400000u;
// Scratch starts 0x200000 bytes below the heap, so test records stay clear of mem_alloc blocks as
// long as they total under 2 MiB.
constexpr uint32_t scratch_base = 0x80200000u;
} // namespace

void ModelFixture::SetUp() {
    callee_fakes().reset();
    heap_next_ = heap_base;
    scratch_next_ = scratch_base;
    callee_fakes().on("mem_alloc", [this](uint8_t*, morvex_context* c) {
        const uint32_t size = morvex::a0(c);
        // allocations_left_ is -1 unless set, which never reaches 0, so every allocation succeeds.
        // After fail_allocations_after(2), two calls succeed (2 to 1 to 0) and every later call
        // returns 0 and is not recorded.
        if (allocations_left_ == 0) {
            morvex::return_u32(c, 0);
            return;
        }
        if (allocations_left_ > 0) allocations_left_--;
        const uint32_t block = heap_next_;
        // Rounds up to 16 bytes: a size of 20 gives (35 & ~15) = 32, but a size of 0 moves
        // nothing, so the next call returns the same block.
        heap_next_ += (size + 15) & ~15u;
        // The size recorded is the requested size, not the rounded one.
        allocations_.emplace_back(block, size);
        morvex::return_u32(c, block);
    });
    callee_fakes().on("mem_fill", [](uint8_t* r, morvex_context* c) {
        // Arguments are a0 destination, a1 value and a2 count; a count of 0 writes nothing.
        for (uint32_t i = 0; i < morvex::a2(c); i++) morvex::write_u8(r, morvex::a0(c) + i, morvex::a1(c));
    });
    callee_fakes().on("str_concat", [](uint8_t* r, morvex_context* c) {
        // Walks to the destination's terminating zero, then appends from there.
        uint32_t end = morvex::a0(c);
        while (morvex::read_u8(r, end) != 0) end++;
        uint32_t from = morvex::a1(c);
        uint8_t byte;
        // The do-while copies the source's zero byte too, so the result stays terminated.
        do {
            byte = morvex::read_u8(r, from++);
            morvex::write_u8(r, end++, byte);
        } while (byte != 0);
    });
    callee_fakes().on("asset_find", [this](uint8_t*, morvex_context* c) {
        const std::string name = string_at(morvex::a0(c));
        // Every lookup is recorded, including ones that find nothing.
        looked_up_.push_back(name);
        const auto found = assets_.find({name, morvex::a1(c)});
        // Answers -1 for a name and tag pair that add_asset never registered.
        morvex::return_s32(c, found == assets_.end() ? -1 : found->second);
    });
}

std::vector<uint32_t> ModelFixture::words(uint32_t address, uint32_t count) const {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < count; i++) out.push_back(memory.u32(address + 4 * i));
    return out;
}

void ModelFixture::put_words(uint32_t address, const std::vector<uint32_t>& values) {
    for (size_t i = 0; i < values.size(); i++) memory.set_u32(address + 4 * static_cast<uint32_t>(i), values[i]);
}

void ModelFixture::put_string(uint32_t address, const std::string& text) {
    // Runs to size() inclusive so that the terminating zero is written.
    for (size_t i = 0; i <= text.size(); i++) {
        memory.set_u8(address + static_cast<uint32_t>(i), i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
    }
}

std::string ModelFixture::string_at(uint32_t address) const {
    std::string out;
    // Reads until a zero byte, with no length limit.
    for (uint8_t c; (c = memory.u8(address)) != 0; address++) out.push_back(static_cast<char>(c));
    return out;
}

uint32_t ModelFixture::scratch(uint32_t size) {
    const uint32_t block = scratch_next_;
    scratch_next_ += (size + 15) & ~15u;
    return block;
}

uint32_t ModelFixture::add_asset(int32_t index, const std::string& name, uint32_t tag, int32_t slot, uint32_t block,
                                 uint32_t data2) {
    // Entries lie at fixed intervals: the table base plus entry size times index.
    const uint32_t entry = models::asset_table.address + models::asset_entry::size * static_cast<uint32_t>(index);
    set(entry, models::asset_entry::data, block);
    set(entry, models::asset_entry::data2, data2);
    set(entry, models::asset_entry::slot, slot);
    // Word 4 of the slot entry holds the data block, which load_model writes the same way.
    memory.set_u32(kernel::mem_slots.address + kernel::mem_slot::size * static_cast<uint32_t>(slot) + 4, block);
    // Registering the same name and tag again replaces the earlier index.
    assets_[{name, tag}] = index;
    return entry;
}

WrittenModel ModelFixture::place_model(const ModelFile& model, uint32_t size) {
    // The 32 spare bytes in front leave room for the chunk header that set_block_end writes just
    // before the file.
    const uint32_t file = scratch(size + 32) + 32;
    set_block_end(file, file + size);
    return write_model_file(memory, file, model);
}

void ModelFixture::set_block_end(uint32_t file, uint32_t end) {
    memory.set_u32(file - kernel::heap_chunk::size + kernel::heap_chunk::end.offset, end);
}

uint32_t ModelFixture::load_model(const WrittenModel& written, int32_t slot) {
    const uint32_t file = written.file;
    memory.set_u32(kernel::mem_slots.address + kernel::mem_slot::size * static_cast<uint32_t>(slot) + 4, file);
    // The second word of the file gives the node count n. The asset block takes 48 bytes per node
    // plus 204, so n = 3 asks for 348 bytes, which scratch rounds to 352.
    const uint32_t n = memory.u32(file + 4);
    const uint32_t asset = scratch(48 * n + 204);
    memory.set_u32(asset, n);
    call(model_asset_load_from_memory_slot, {asset, static_cast<uint32_t>(slot)});
    return asset;
}

// Returns a copy, so later lookups don't change a list the test already holds.
std::vector<std::string> ModelFixture::looked_up() const { return looked_up_; }

} // namespace quellmar::test
