/*
 * Exports five kinds of containers to mod code: u32 value hash maps, hash maps of fixed-size heap
 * blocks, u32 hash sets, u32 slot maps and slot maps of heap blocks. Each kind lives in its own
 * Table, which hands out handles. Each exported function reads its handle from a0 and its other
 * arguments from a1 and a2, looks the container up (an unknown handle is fatal), locks that
 * container's own mutex and returns its result in the guest's return register. Memory containers
 * allocate zero-filled blocks on the mod heap and free them on erase and on destroy.
 * register_data_api_exports publishes the functions under their names.
 */
#include "pellnor/morvex_data_api.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "morvex/base_exports.h"
#include "morvex/heap.h"
#include "morvex_abi/guest_memory.h"
#include "morvex_abi/o32.h"
#include "morvex_abi/rdram.h"
#include "slot_map/slot_map.h"
#include "tessavarine/error_handling.h"

namespace morvexutil {
namespace {

using morvex::a0;
using morvex::a1;
using morvex::a2;
using morvex::return_u32;

// Bits 30-31 of a handle or key are the mod's own; only 0-29 name a slot.
constexpr uint32_t key_bits = 0x3FFFFFFFu;

// Shows a message box, then quick-exits with this file's tag, the caller's name and line; it never
// returns, so callers need no code after it.
[[noreturn]] void fatal(const char* function, const char* message, int line) {
    const std::string text = std::string("Fatal error in mod - ") + function + " : " + message;
    tessavarine::error_handling::message_box(text.c_str());
    tessavarine::error_handling::quick_exit("src/game/morvex_data_api", line, function, 1);
}

// A block of the mod heap, zero-filled; 0 when the heap has no room.
uint32_t new_block(uint8_t* rdram, uint32_t size) {
    // alloc carves the block from the mod heap, which lies inside rdram.
    void* block = morvex::alloc(rdram, size);
    if (block == nullptr) {
        return 0;
    }
    std::memset(block, 0, size);
    // Turns the host pointer back into a guest address: for example, a block 0x1000 bytes into
    // rdram becomes rdram_kseg0_base + 0x1000.
    return morvex::rdram_kseg0_base + static_cast<uint32_t>(static_cast<uint8_t*>(block) - rdram);
}

void free_block(uint8_t* rdram, uint32_t address) {
    // Address 0 means no block, so erase paths can pass an unset address without a check.
    if (address != 0) {
        // Reverses the mapping of new_block to reach the host pointer.
        morvex::free(rdram, rdram + (address - morvex::rdram_kseg0_base));
    }
}

// A word written where mod code asked; an address outside RDRAM is passed over.
void write_guest_word(uint8_t* rdram, uint32_t address, uint32_t value) {
    if (morvex::guest_range_committed(address, sizeof(uint32_t))) {
        morvex::write_u32(rdram, address, value);
    }
}

struct ValueMap {
    std::mutex mutex;
    std::unordered_map<uint32_t, uint32_t> values;
};
// Every key maps to one block of element_size bytes; the size is fixed when the map is created.
struct MemoryMap {
    std::mutex mutex;
    std::unordered_map<uint32_t, uint32_t> blocks; // key -> guest address
    uint32_t element_size = 0;
};
struct ValueSet {
    std::mutex mutex;
    std::unordered_set<uint32_t> values;
};
struct ValueSlots {
    std::mutex mutex;
    slot_map::SlotMap<uint32_t> values;
};
// Each slot holds the guest address of one block of element_size bytes.
struct MemorySlots {
    std::mutex mutex;
    slot_map::SlotMap<uint32_t> blocks; // guest addresses
    uint32_t element_size = 0;
};

// One table per kind. Containers are shared so that one being destroyed stays
// alive for an operation that found it before.
template <typename Container>
class Table {
public:
    // The requires-expression stores element_size only in containers that have that member; value
    // containers ignore the argument.
    uint32_t create(uint32_t element_size = 0) {
        auto container = std::make_shared<Container>();
        if constexpr (requires { container->element_size; }) {
            container->element_size = element_size;
        }
        // The container is built before the lock is taken, so the table mutex guards only the
        // insertion.
        std::lock_guard lock(mutex_);
        // The slot map key serves directly as the handle returned to mod code.
        return containers_.emplace(std::move(container));
    }

    std::shared_ptr<Container> find(uint32_t handle) {
        std::lock_guard lock(mutex_);
        // Masks off bits 30-31, so a handle the mod has tagged still finds its slot.
        std::shared_ptr<Container>* found = containers_.find(handle & key_bits);
        // Returning a copy of the shared_ptr keeps the container alive after the lock is released,
        // even if another call destroys it meanwhile.
        return found == nullptr ? nullptr : *found;
    }

    std::shared_ptr<Container> get(uint32_t handle, const char* function, int line) {
        std::shared_ptr<Container> container = find(handle);
        if (container == nullptr) {
            fatal(function, "handle is invalid", line);
        }
        return container;
    }

    // False when the handle is no longer valid.
    bool destroy(uint32_t handle) {
        std::optional<std::shared_ptr<Container>> removed;
        {
            std::lock_guard lock(mutex_);
            // Only the removal happens under the table lock; removed lives until the function
            // returns, so the container is released after the lock is dropped.
            removed = containers_.extract(handle & key_bits);
        }
        return removed.has_value();
    }

private:
    std::mutex mutex_;
    slot_map::SlotMap<std::shared_ptr<Container>> containers_;
};

Table<ValueMap> u32_value_hashmaps;
Table<MemoryMap> u32_memory_hashmaps;
Table<ValueSet> u32_hashsets;
Table<ValueSlots> u32_slotmaps;
Table<MemorySlots> memory_slotmaps;

// Reads the handle from a0 and reports the calling function and line on failure; it needs a ctx in
// scope.
#define CONTAINER(table) table.get(a0(ctx), __func__, __LINE__)

} // namespace
} // namespace morvexutil

using namespace morvexutil;

extern "C" {

void morvexutil_create_u32_value_hashmap(uint8_t*, morvex_context* ctx) {
    return_u32(ctx, u32_value_hashmaps.create());
}

void morvexutil_destroy_u32_value_hashmap(uint8_t*, morvex_context* ctx) {
    // A stale or unknown handle is fatal here rather than ignored.
    if (!u32_value_hashmaps.destroy(a0(ctx))) fatal(__func__, "handle is invalid", __LINE__);
}

void morvexutil_u32_value_hashmap_contains(uint8_t*, morvex_context* ctx) {
    auto map = CONTAINER(u32_value_hashmaps);
    std::lock_guard lock(map->mutex);
    return_u32(ctx, map->values.contains(a1(ctx)) ? 1 : 0);
}

void morvexutil_u32_value_hashmap_insert(uint8_t*, morvex_context* ctx) {
    auto map = CONTAINER(u32_value_hashmaps);
    std::lock_guard lock(map->mutex);
    // insert_or_assign overwrites an existing value; the result is 1 only when the key was new and
    // 0 when a value was replaced.
    return_u32(ctx, map->values.insert_or_assign(a1(ctx), a2(ctx)).second ? 1 : 0);
}

void morvexutil_u32_value_hashmap_get(uint8_t* rdram, morvex_context* ctx) {
    auto map = CONTAINER(u32_value_hashmaps);
    std::optional<uint32_t> value;
    {
        std::lock_guard lock(map->mutex);
        // The value is copied under the lock so that the guest write below happens after the lock
        // is released.
        if (auto found = map->values.find(a1(ctx)); found != map->values.end()) value = found->second;
    }
    // a2 is the guest address that receives the value; nothing is written when the key is absent,
    // and the result is 0 in that case.
    if (value) write_guest_word(rdram, a2(ctx), *value);
    return_u32(ctx, value ? 1 : 0);
}

void morvexutil_u32_value_hashmap_erase(uint8_t*, morvex_context* ctx) {
    auto map = CONTAINER(u32_value_hashmaps);
    std::lock_guard lock(map->mutex);
    return_u32(ctx, map->values.erase(a1(ctx)) != 0 ? 1 : 0);
}

void morvexutil_u32_value_hashmap_size(uint8_t*, morvex_context* ctx) {
    auto map = CONTAINER(u32_value_hashmaps);
    std::lock_guard lock(map->mutex);
    return_u32(ctx, static_cast<uint32_t>(map->values.size()));
}

void morvexutil_create_u32_memory_hashmap(uint8_t*, morvex_context* ctx) {
    // a0 becomes the size in bytes of every block this map later allocates.
    return_u32(ctx, u32_memory_hashmaps.create(a0(ctx)));
}

void morvexutil_destroy_u32_memory_hashmap(uint8_t* rdram, morvex_context* ctx) {
    auto map = CONTAINER(u32_memory_hashmaps);
    // Removes one block per pass and frees it after the map lock is released, so the heap call is
    // never made while the map mutex is held.
    for (;;) {
        uint32_t block = 0;
        {
            std::lock_guard lock(map->mutex);
            if (map->blocks.empty()) break;
            auto first = map->blocks.begin();
            block = first->second;
            map->blocks.erase(first);
        }
        free_block(rdram, block);
    }
    // The handle is removed only after the blocks are freed; a caller still holding the container
    // then finds it empty.
    u32_memory_hashmaps.destroy(a0(ctx));
}

void morvexutil_u32_memory_hashmap_contains(uint8_t*, morvex_context* ctx) {
    auto map = CONTAINER(u32_memory_hashmaps);
    std::lock_guard lock(map->mutex);
    return_u32(ctx, map->blocks.contains(a1(ctx)) ? 1 : 0);
}

void morvexutil_u32_memory_hashmap_create(uint8_t* rdram, morvex_context* ctx) {
    auto map = CONTAINER(u32_memory_hashmaps);
    {
        std::lock_guard lock(map->mutex);
        // This early check avoids allocating a block for a key that already exists.
        if (map->blocks.contains(a1(ctx))) {
            return_u32(ctx, 0);
            return;
        }
    }
    // With the heap full no key is made, so no lookup ever leads to a missing block.
    const uint32_t block = new_block(rdram, map->element_size);
    bool inserted = false;
    if (block != 0) {
        std::lock_guard lock(map->mutex);
        // try_emplace checks again, because another call may have added the key between the two
        // lock scopes; in that case inserted stays false.
        inserted = map->blocks.try_emplace(a1(ctx), block).second;
    }
    // Frees the new block when another call added the key first; when allocation failed, block is
    // 0 and free_block does nothing.
    if (!inserted) free_block(rdram, block);
    return_u32(ctx, inserted ? 1 : 0);
}

void morvexutil_u32_memory_hashmap_get(uint8_t*, morvex_context* ctx) {
    auto map = CONTAINER(u32_memory_hashmaps);
    std::lock_guard lock(map->mutex);
    auto found = map->blocks.find(a1(ctx));
    // Returns the guest address of the key's block, or 0 when the key is absent.
    return_u32(ctx, found == map->blocks.end() ? 0 : found->second);
}

void morvexutil_u32_memory_hashmap_erase(uint8_t* rdram, morvex_context* ctx) {
    auto map = CONTAINER(u32_memory_hashmaps);
    uint32_t block = 0;
    {
        std::lock_guard lock(map->mutex);
        auto found = map->blocks.find(a1(ctx));
        if (found != map->blocks.end()) {
            block = found->second;
            map->blocks.erase(found);
        }
    }
    free_block(rdram, block);
    // Success is judged by a non-zero block, which holds because create never stores a block of 0.
    return_u32(ctx, block != 0 ? 1 : 0);
}

void morvexutil_u32_memory_hashmap_size(uint8_t*, morvex_context* ctx) {
    auto map = CONTAINER(u32_memory_hashmaps);
    std::lock_guard lock(map->mutex);
    return_u32(ctx, static_cast<uint32_t>(map->blocks.size()));
}

void morvexutil_create_u32_hashset(uint8_t*, morvex_context* ctx) { return_u32(ctx, u32_hashsets.create()); }

void morvexutil_destroy_u32_hashset(uint8_t*, morvex_context* ctx) {
    if (!u32_hashsets.destroy(a0(ctx))) fatal(__func__, "handle is invalid", __LINE__);
}

void morvexutil_u32_hashset_contains(uint8_t*, morvex_context* ctx) {
    auto set = CONTAINER(u32_hashsets);
    std::lock_guard lock(set->mutex);
    return_u32(ctx, set->values.contains(a1(ctx)) ? 1 : 0);
}

void morvexutil_u32_hashset_insert(uint8_t*, morvex_context* ctx) {
    auto set = CONTAINER(u32_hashsets);
    std::lock_guard lock(set->mutex);
    return_u32(ctx, set->values.insert(a1(ctx)).second ? 1 : 0);
}

void morvexutil_u32_hashset_erase(uint8_t*, morvex_context* ctx) {
    auto set = CONTAINER(u32_hashsets);
    std::lock_guard lock(set->mutex);
    return_u32(ctx, set->values.erase(a1(ctx)) != 0 ? 1 : 0);
}

void morvexutil_u32_hashset_size(uint8_t*, morvex_context* ctx) {
    auto set = CONTAINER(u32_hashsets);
    std::lock_guard lock(set->mutex);
    return_u32(ctx, static_cast<uint32_t>(set->values.size()));
}

void morvexutil_create_u32_slotmap(uint8_t*, morvex_context* ctx) { return_u32(ctx, u32_slotmaps.create()); }

void morvexutil_destroy_u32_slotmap(uint8_t*, morvex_context* ctx) {
    if (!u32_slotmaps.destroy(a0(ctx))) fatal(__func__, "handle is invalid", __LINE__);
}

void morvexutil_u32_slotmap_contains(uint8_t*, morvex_context* ctx) {
    auto slots = CONTAINER(u32_slotmaps);
    std::lock_guard lock(slots->mutex);
    // Keys are masked like handles, so bits 30-31 of a key are ignored.
    return_u32(ctx, slots->values.contains(a1(ctx) & key_bits) ? 1 : 0);
}

void morvexutil_u32_slotmap_create(uint8_t*, morvex_context* ctx) {
    auto slots = CONTAINER(u32_slotmaps);
    std::lock_guard lock(slots->mutex);
    // The new slot starts at 0, and its key is returned to the mod.
    return_u32(ctx, slots->values.emplace(0u));
}

void morvexutil_u32_slotmap_get(uint8_t* rdram, morvex_context* ctx) {
    auto slots = CONTAINER(u32_slotmaps);
    std::optional<uint32_t> value;
    {
        std::lock_guard lock(slots->mutex);
        if (const uint32_t* found = slots->values.find(a1(ctx) & key_bits)) value = *found;
    }
    // Unlike the hash map get, an unknown key is fatal rather than returning 0.
    if (!value) fatal(__func__, "slotmap key is invalid", __LINE__);
    write_guest_word(rdram, a2(ctx), *value);
    return_u32(ctx, 1);
}

void morvexutil_u32_slotmap_set(uint8_t*, morvex_context* ctx) {
    auto slots = CONTAINER(u32_slotmaps);
    bool found = false;
    {
        std::lock_guard lock(slots->mutex);
        if (uint32_t* value = slots->values.find(a1(ctx) & key_bits)) {
            *value = a2(ctx);
            found = true;
        }
    }
    // As with get, setting a key that does not exist ends the program.
    if (!found) fatal(__func__, "slotmap key is invalid", __LINE__);
    return_u32(ctx, 1);
}

void morvexutil_u32_slotmap_erase(uint8_t*, morvex_context* ctx) {
    auto slots = CONTAINER(u32_slotmaps);
    std::lock_guard lock(slots->mutex);
    return_u32(ctx, slots->values.erase(a1(ctx) & key_bits) ? 1 : 0);
}

void morvexutil_u32_slotmap_size(uint8_t*, morvex_context* ctx) {
    auto slots = CONTAINER(u32_slotmaps);
    std::lock_guard lock(slots->mutex);
    return_u32(ctx, static_cast<uint32_t>(slots->values.size()));
}

void morvexutil_create_memory_slotmap(uint8_t*, morvex_context* ctx) {
    // a0 becomes the size in bytes of every block this slot map later allocates.
    return_u32(ctx, memory_slotmaps.create(a0(ctx)));
}

void morvexutil_destroy_memory_slotmap(uint8_t* rdram, morvex_context* ctx) {
    auto slots = CONTAINER(memory_slotmaps);
    for (;;) {
        std::optional<uint32_t> block;
        {
            std::lock_guard lock(slots->mutex);
            std::optional<slot_map::Key> first;
            // for_each walks every entry but keeps only the first key, which is then extracted
            // under the same lock.
            slots->blocks.for_each([&](slot_map::Key key, uint32_t&) {
                if (!first) first = key;
            });
            if (first) block = slots->blocks.extract(*first);
        }
        // The loop ends once a pass finds no entry left; each block is freed outside the lock.
        if (!block) break;
        free_block(rdram, *block);
    }
    memory_slotmaps.destroy(a0(ctx));
}

void morvexutil_memory_slotmap_contains(uint8_t*, morvex_context* ctx) {
    auto slots = CONTAINER(memory_slotmaps);
    std::lock_guard lock(slots->mutex);
    return_u32(ctx, slots->blocks.contains(a1(ctx) & key_bits) ? 1 : 0);
}

void morvexutil_memory_slotmap_create(uint8_t* rdram, morvex_context* ctx) {
    auto slots = CONTAINER(memory_slotmaps);
    // With the heap full no entry is made and the key is 0, which is never valid.
    const uint32_t block = new_block(rdram, slots->element_size);
    if (block == 0) {
        return_u32(ctx, 0);
        return;
    }
    std::lock_guard lock(slots->mutex);
    // emplace returns the new slot's key, which the mod uses to get or erase the block.
    return_u32(ctx, slots->blocks.emplace(block));
}

void morvexutil_memory_slotmap_get(uint8_t* rdram, morvex_context* ctx) {
    auto slots = CONTAINER(memory_slotmaps);
    std::optional<uint32_t> block;
    {
        std::lock_guard lock(slots->mutex);
        if (const uint32_t* found = slots->blocks.find(a1(ctx) & key_bits)) block = *found;
    }
    if (!block) fatal(__func__, "slotmap key is invalid", __LINE__);
    // Writes the block's guest address to the location given in a2.
    write_guest_word(rdram, a2(ctx), *block);
}

void morvexutil_memory_slotmap_erase(uint8_t* rdram, morvex_context* ctx) {
    auto slots = CONTAINER(memory_slotmaps);
    std::optional<uint32_t> block;
    {
        std::lock_guard lock(slots->mutex);
        // extract removes the entry and returns its address in a single locked step, so two erases
        // cannot both free the same block.
        block = slots->blocks.extract(a1(ctx) & key_bits);
    }
    if (block) free_block(rdram, *block);
    return_u32(ctx, block ? 1 : 0);
}

void morvexutil_memory_slotmap_size(uint8_t*, morvex_context* ctx) {
    auto slots = CONTAINER(memory_slotmaps);
    std::lock_guard lock(slots->mutex);
    return_u32(ctx, static_cast<uint32_t>(slots->blocks.size()));
}

} // extern "C"

namespace morvexutil {

// Pairs each exported name with its function and registers every pair as a base export, so mod
// code can call them by these names.
void register_data_api_exports() {
    const std::pair<const char*, morvex_func_t*> exports[] = {
        {"morvexutil_create_u32_value_hashmap", morvexutil_create_u32_value_hashmap},
        {"morvexutil_destroy_u32_value_hashmap", morvexutil_destroy_u32_value_hashmap},
        {"morvexutil_u32_value_hashmap_contains", morvexutil_u32_value_hashmap_contains},
        {"morvexutil_u32_value_hashmap_insert", morvexutil_u32_value_hashmap_insert},
        {"morvexutil_u32_value_hashmap_get", morvexutil_u32_value_hashmap_get},
        {"morvexutil_u32_value_hashmap_erase", morvexutil_u32_value_hashmap_erase},
        {"morvexutil_u32_value_hashmap_size", morvexutil_u32_value_hashmap_size},
        {"morvexutil_create_u32_memory_hashmap", morvexutil_create_u32_memory_hashmap},
        {"morvexutil_destroy_u32_memory_hashmap", morvexutil_destroy_u32_memory_hashmap},
        {"morvexutil_u32_memory_hashmap_contains", morvexutil_u32_memory_hashmap_contains},
        {"morvexutil_u32_memory_hashmap_create", morvexutil_u32_memory_hashmap_create},
        {"morvexutil_u32_memory_hashmap_get", morvexutil_u32_memory_hashmap_get},
        {"morvexutil_u32_memory_hashmap_erase", morvexutil_u32_memory_hashmap_erase},
        {"morvexutil_u32_memory_hashmap_size", morvexutil_u32_memory_hashmap_size},
        {"morvexutil_create_u32_hashset", morvexutil_create_u32_hashset},
        {"morvexutil_destroy_u32_hashset", morvexutil_destroy_u32_hashset},
        {"morvexutil_u32_hashset_contains", morvexutil_u32_hashset_contains},
        {"morvexutil_u32_hashset_insert", morvexutil_u32_hashset_insert},
        {"morvexutil_u32_hashset_erase", morvexutil_u32_hashset_erase},
        {"morvexutil_u32_hashset_size", morvexutil_u32_hashset_size},
        {"morvexutil_create_u32_slotmap", morvexutil_create_u32_slotmap},
        {"morvexutil_destroy_u32_slotmap", morvexutil_destroy_u32_slotmap},
        {"morvexutil_u32_slotmap_contains", morvexutil_u32_slotmap_contains},
        {"morvexutil_u32_slotmap_create", morvexutil_u32_slotmap_create},
        {"morvexutil_u32_slotmap_get", morvexutil_u32_slotmap_get},
        {"morvexutil_u32_slotmap_set", morvexutil_u32_slotmap_set},
        {"morvexutil_u32_slotmap_erase", morvexutil_u32_slotmap_erase},
        {"morvexutil_u32_slotmap_size", morvexutil_u32_slotmap_size},
        {"morvexutil_create_memory_slotmap", morvexutil_create_memory_slotmap},
        {"morvexutil_destroy_memory_slotmap", morvexutil_destroy_memory_slotmap},
        {"morvexutil_memory_slotmap_contains", morvexutil_memory_slotmap_contains},
        {"morvexutil_memory_slotmap_create", morvexutil_memory_slotmap_create},
        {"morvexutil_memory_slotmap_get", morvexutil_memory_slotmap_get},
        {"morvexutil_memory_slotmap_erase", morvexutil_memory_slotmap_erase},
        {"morvexutil_memory_slotmap_size", morvexutil_memory_slotmap_size},
    };
    for (const auto& [name, function] : exports) {
        morvex::overlays::register_base_export(name, function);
    }
}

} // namespace morvexutil
