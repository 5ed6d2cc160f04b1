#pragma once
// Model code on synthetic RDRAM: a bump heap standing in for the kernel's,
// named assets that asset_find answers for, string helpers, and writers of
// the game's records.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game_common/call.h"
#include "game_common/memory.h"
#include "game_test/callee_fakes.h"
#include "game_test/game_fixture.h"
#include "game_test/model_file_builder.h"
#include "morvex_test/guest_memory.h"

namespace quellmar::test {

class ModelFixture : public GameFixture {
protected:
    void SetUp() override;

    std::vector<uint32_t> words(uint32_t address, uint32_t count) const;
    void put_words(uint32_t address, const std::vector<uint32_t>& values);
    void put_string(uint32_t address, const std::string& text);
    std::string string_at(uint32_t address) const;

    // Takes `size` bytes from the scratch area the test builds its records in.
    uint32_t scratch(uint32_t size);
    // The next allocations after `count` more succeed return 0.
    void fail_allocations_after(uint32_t count) { allocations_left_ = count; }
    // Blocks handed out by mem_alloc, in order, with their sizes.
    const std::vector<std::pair<uint32_t, uint32_t>>& allocations() const { return allocations_; }

    // An asset-table entry at `index` named `name` under `tag`, its data in
    // memory slot `slot` at `block`, its second word `data2`.
    uint32_t add_asset(int32_t index, const std::string& name, uint32_t tag, int32_t slot, uint32_t block,
                       uint32_t data2);
    // A model file written into a heap block of `size` bytes (its chunk header
    // in front names the block's end, as the game heap's does).
    WrittenModel place_model(const ModelFile& model, uint32_t size = 0x4000);
    // Moves the end of the heap block that holds `file`.
    void set_block_end(uint32_t file, uint32_t end);
    // The loader's part of a model load: the file in memory slot `slot`, a new
    // asset block whose first word is the node count, the asset loaded from
    // the slot. Returns the asset.
    uint32_t load_model(const WrittenModel& file, int32_t slot = 7);
    // The names asset_find was asked for, in order.
    std::vector<std::string> looked_up() const;

private:
    uint32_t heap_next_ = 0;
    uint32_t scratch_next_ = 0;
    int64_t allocations_left_ = -1;
    std::vector<std::pair<uint32_t, uint32_t>> allocations_;
    std::map<std::pair<std::string, uint32_t>, int32_t> assets_;
    std::vector<std::string> looked_up_;
};

} // namespace quellmar::test
