/*
 * Checks the keyed store through its public calls. Keys pack a slot index with a generation, and
 * erase and extract make a key stale. Freed slots wait oldest first until more than the threshold
 * (the third template argument) are free. A slot whose generation reached its last value is
 * retired, and growing never moves stored values. Each test builds its own map, so no state is
 * shared between tests.
 */
#include "slot_map/slot_map.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using slot_map::Key;
using slot_map::SlotMap;

TEST(SlotMap, FirstKeyIsSlotZeroGenerationOne) {
    SlotMap<int> map;
    // Successive fresh values take successive slots: the two keys differ by one in the index bits,
    // and both are at generation 1.
    EXPECT_EQ(map.emplace(7), 0x100000u);
    EXPECT_EQ(map.emplace(8), 0x100001u);
    EXPECT_EQ(*map.find(0x100000u), 7);
    EXPECT_EQ(*map.find(0x100001u), 8);
    EXPECT_EQ(map.size(), 2u);
}

TEST(SlotMap, KeysThatNeverResolve) {
    SlotMap<int> map;
    const Key key = map.emplace(1);
    // Each key below is refused by find, erase and extract alike, while the one live key still
    // resolves afterwards.
    const Key cases[] = {
        slot_map::invalid_key,         // none
        slot_map::make_key(0, 0),      // generation 0
        slot_map::make_key(0, 2),      // generation not yet reached
        slot_map::make_key(1, 1),      // past the highest index handed out
        slot_map::make_key(5000, 1),   // page never allocated
        key | 0x40000000u,             // tag bits set: not a key of this map
    };
    for (Key k : cases) {
        EXPECT_EQ(map.find(k), nullptr) << std::hex << k;
        EXPECT_FALSE(map.erase(k)) << std::hex << k;
        EXPECT_FALSE(map.extract(k).has_value()) << std::hex << k;
    }
    EXPECT_EQ(*map.find(key), 1);
}

TEST(SlotMap, RemovedKeyGoesStaleAndItsSlotWaitsBehindTheThreshold) {
    SlotMap<int, 4096, 64> map;
    const Key first = map.emplace(1);
    EXPECT_TRUE(map.erase(first));
    EXPECT_EQ(map.find(first), nullptr);
    EXPECT_FALSE(map.erase(first));
    // Only 1 slot is free (not more than 64): the next value takes a fresh slot.
    const Key second = map.emplace(2);
    EXPECT_EQ(slot_map::key_index(second), 1u);
    EXPECT_EQ(slot_map::key_generation(second), 1u);
}

TEST(SlotMap, FreeSlotsAreReusedOldestFirstOnceMoreThanTheThresholdWait) {
    SlotMap<int, 4096, 64> map;
    std::vector<Key> keys;
    // 65 erased slots is one more than the threshold, so the next emplace takes the oldest free
    // slot, 0, at generation 2, and its old key stays stale.
    for (int i = 0; i < 65; ++i) keys.push_back(map.emplace(i));
    for (Key key : keys) map.erase(key);
    EXPECT_EQ(map.free_slots(), 65u);
    const Key reused = map.emplace(100);
    EXPECT_EQ(slot_map::key_index(reused), 0u);
    EXPECT_EQ(slot_map::key_generation(reused), 2u);
    EXPECT_EQ(map.find(keys[0]), nullptr);
    // Back at 64 free: fresh slots again.
    EXPECT_EQ(slot_map::key_index(map.emplace(101)), 65u);
}

TEST(SlotMap, PagesGrowAndAddressesStayStable) {
    // Nothing is freed, so the 100 values take slots 0..99 as the map grows. Each address taken
    // right after emplace must still be the value's address once all 100 are in.
    SlotMap<int, 16, 0> map;
    std::vector<Key> keys;
    std::vector<int*> addresses;
    for (int i = 0; i < 100; ++i) {
        keys.push_back(map.emplace(i));
        addresses.push_back(map.find(keys.back()));
    }
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(map.find(keys[i]), addresses[i]);
        EXPECT_EQ(*addresses[i], i);
    }
}

TEST(SlotMap, ASlotIsRetiredBeforeItsGenerationWouldRepeat) {
    // Threshold 0: a freed slot is taken again at once, so one slot cycles.
    SlotMap<int, 16, 0> map;
    Key key = map.emplace(0);
    std::vector<Key> seen{key};
    // Erase then emplace 1022 times on the first value's slot. With threshold 0, slot 0 comes back
    // every time with its generation one higher, ending at 1023.
    for (int i = 1; i < 1023; ++i) {
        map.erase(key);
        key = map.emplace(i);
        ASSERT_EQ(slot_map::key_index(key), 0u);
        seen.push_back(key);
    }
    EXPECT_EQ(slot_map::key_generation(key), 1023u);
    map.erase(key);
    // Generation 1023 was the last: slot 0 is not reused, and no key comes back.
    const Key next = map.emplace(-1);
    // Slot 0 is never handed out again, so each of its 1023 earlier keys fails to resolve.
    EXPECT_EQ(slot_map::key_index(next), 1u);
    for (Key old : seen) EXPECT_EQ(map.find(old), nullptr);
}

TEST(SlotMap, ExtractFreesTheSlotBeforeTheValueDies) {
    struct Probe {
        SlotMap<std::unique_ptr<Probe>>* map = nullptr;
        Key self = slot_map::invalid_key;
        bool* resolved_while_dying = nullptr;
        // Records whether the map still resolved this value's key while the value was being
        // destroyed. The test expects false, meaning extract frees the slot before the value dies,
        // so a destructor that reaches back into the map finds nothing.
        ~Probe() {
            if (map) *resolved_while_dying = map->find(self) != nullptr;
        }
    };
    SlotMap<std::unique_ptr<Probe>> map;
    bool resolved = true;
    const Key key = map.emplace(std::make_unique<Probe>());
    Probe* probe = map.find(key)->get();
    probe->map = &map;
    probe->self = key;
    probe->resolved_while_dying = &resolved;
    { auto value = map.extract(key); }
    EXPECT_FALSE(resolved);
    EXPECT_TRUE(map.empty());
}

TEST(SlotMap, ForEachAndClearVisitLiveValuesInSlotOrder) {
    SlotMap<std::string, 4, 0> map;
    const Key a = map.emplace("a");
    const Key b = map.emplace("b");
    map.emplace("c");
    map.erase(b);
    std::string order;
    map.for_each([&](Key, std::string& value) { order += value; });
    EXPECT_EQ(order, "ac");
    map.clear();
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(map.find(a), nullptr);
    // clear starts the numbering over: the first key after it has the same value as a, slot 0 at
    // generation 1.
    EXPECT_EQ(map.emplace("d"), 0x100000u);
}

TEST(SlotMap, FullMapRefusesNewValues) {
    SlotMap<char, 4096, 64> map;
    for (uint32_t i = 0; i < slot_map::max_slots; ++i) ASSERT_NE(map.emplace('x'), slot_map::invalid_key);
    EXPECT_EQ(map.emplace('y'), slot_map::invalid_key);
    map.erase(slot_map::make_key(10, 1));
    // With every slot taken there is no fresh slot, so the freed slot 10 is reused at generation
    // 2, although only one slot is free, below the threshold of 64.
    EXPECT_EQ(map.emplace('z'), slot_map::make_key(10, 2));
}

} // namespace
