#pragma once
// Values addressed by 32-bit keys: bits 0-19 are the slot index (page times the
// page size plus the slot in the page), bits 20-29 the slot's generation, bits
// 30-31 are always 0 (users may tag keys there). Slots live in pages that are
// allocated on demand and never move, so a value's address is stable while it
// lives. Removing a value moves its slot's generation on, so every key handed
// out for it stops resolving. A freed slot is reused only once more than
// FreeThreshold slots are waiting (oldest first), which keeps a just-freed key
// stale for a while even if its generation were ever to come round again.
//
// A slot whose generation would pass the 10 bits a key carries is retired for
// good instead of being reused, so no key is ever handed out twice.
// Not thread-safe: the owner locks around it.
#include <cstdint>
#include <deque>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace slot_map {

using Key = uint32_t;

inline constexpr Key invalid_key = 0xFFFFFFFFu;
inline constexpr uint32_t index_bits = 20;
inline constexpr uint32_t generation_bits = 10;
inline constexpr uint32_t index_mask = (1u << index_bits) - 1;
inline constexpr uint32_t generation_mask = (1u << generation_bits) - 1;
inline constexpr uint32_t max_slots = 1u << index_bits;

constexpr uint32_t key_index(Key key) { return key & index_mask; }
constexpr uint32_t key_generation(Key key) { return (key >> index_bits) & generation_mask; }
constexpr Key make_key(uint32_t index, uint32_t generation) {
    return (generation & generation_mask) << index_bits | (index & index_mask);
}

template <typename T, uint32_t PageSize = 4096, uint32_t FreeThreshold = 64>
class SlotMap {
    static_assert(PageSize > 0 && max_slots % PageSize == 0, "pages must tile the index space");

public:
    SlotMap() = default;
    SlotMap(const SlotMap&) = delete;
    SlotMap& operator=(const SlotMap&) = delete;
    ~SlotMap() { clear(); }

    // Constructs a value in place; invalid_key when every slot is taken or retired.
    template <typename... Args>
    Key emplace(Args&&... args) {
        const std::optional<uint32_t> index = take_slot();
        if (!index) return invalid_key;
        Slot& slot = slot_at(*index);
        slot.value.emplace(std::forward<Args>(args)...);
        slot.released = false;
        ++size_;
        return make_key(*index, slot.generation);
    }

    // The value of a key, or null when the key is stale or was never handed out.
    T* find(Key key) {
        Slot* slot = resolve(key);
        return slot != nullptr ? &*slot->value : nullptr;
    }
    const T* find(Key key) const { return const_cast<SlotMap*>(this)->find(key); }
    bool contains(Key key) const { return find(key) != nullptr; }

    // Moves the value out and frees its slot before the caller destroys it, so
    // nothing can resolve the key while the value is being torn down.
    std::optional<T> extract(Key key) {
        Slot* slot = resolve(key);
        if (slot == nullptr) return std::nullopt;
        std::optional<T> value(std::move(*slot->value));
        slot->value.reset();
        release(key_index(key), *slot);
        return value;
    }

    // Destroys the value in place (for values that cannot move); false for a stale key.
    bool erase(Key key) {
        Slot* slot = resolve(key);
        if (slot == nullptr) return false;
        release(key_index(key), *slot);
        slot->value.reset();
        return true;
    }

    // Every live value in slot order.
    template <typename F>
    void for_each(F&& visit) {
        for (uint32_t index = 0; index < next_index_; ++index) {
            Slot& slot = slot_at(index);
            if (!slot.released && slot.value) visit(make_key(index, slot.generation), *slot.value);
        }
    }

    // Destroys every value in slot order and forgets every slot. Each slot is
    // marked free before its value dies, so a destructor that looks keys up
    // (or removes other values) never reaches a value being torn down.
    void clear() {
        for (uint32_t index = 0; index < next_index_; ++index) {
            Slot& slot = slot_at(index);
            if (slot.released) continue;
            slot.released = true;
            --size_;
            slot.value.reset();
        }
        pages_.clear();
        free_.clear();
        next_index_ = 0;
        size_ = 0;
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    size_t free_slots() const { return free_.size(); }

private:
    struct Slot {
        std::optional<T> value;
        uint16_t generation = 1;
        bool released = true;
    };
    struct Page {
        Slot slots[PageSize];
    };

    Slot& slot_at(uint32_t index) { return pages_[index / PageSize]->slots[index % PageSize]; }

    Slot* resolve(Key key) {
        const uint32_t index = key_index(key);
        const uint32_t generation = key_generation(key);
        if ((key & ~(index_mask | generation_mask << index_bits)) != 0 || generation == 0 || index >= next_index_) {
            return nullptr;
        }
        Slot& slot = slot_at(index);
        if (slot.released || slot.generation != generation || !slot.value) return nullptr;
        return &slot;
    }

    std::optional<uint32_t> take_slot() {
        if (free_.size() > FreeThreshold) {
            const uint32_t index = free_.front();
            free_.pop_front();
            return index;
        }
        if (next_index_ == max_slots) {
            if (free_.empty()) return std::nullopt;
            const uint32_t index = free_.front();
            free_.pop_front();
            return index;
        }
        if (next_index_ % PageSize == 0) pages_.push_back(std::make_unique<Page>());
        return next_index_++;
    }

    void release(uint32_t index, Slot& slot) {
        slot.released = true;
        --size_;
        if (slot.generation == generation_mask) return; // retired: its keys would repeat
        ++slot.generation;
        free_.push_back(index);
    }

    std::vector<std::unique_ptr<Page>> pages_;
    std::deque<uint32_t> free_;
    uint32_t next_index_ = 0;
    size_t size_ = 0;
};

} // namespace slot_map
