/*
 * Exercises update_all_game_objects, the pass that tests collisions, updates each object, removes
 * flagged objects and flushes the frame's draw list, along with check_object_collisions on its
 * own. ObjectPass gives each object update and collision callbacks that append to one shared log,
 * so tests compare the order of hits and updates. DrawFlush builds draw entries and batches by
 * hand in guest memory and sets the draw list from inside an update. It then reads back what the
 * pass wrote to the main, Turbo3D and deferred buffers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "object_fixture.h"

namespace quellmar {
namespace {

using namespace quellmar::kernel;
using test::callee_fakes;

class ObjectPass : public test::ObjectFixture {
protected:
    // A worker at (x, z) with a radius, a class and a test mask, whose update
    // and collision callbacks note their calls.
    uint32_t body(const std::string& name, int32_t x, int32_t z, int32_t radius, int16_t classes, int16_t tests,
                  int16_t callback_flags = 0x2) {
        const uint32_t object = worker(0, 0x1000);
        set(object, game_object::update,
            test::guest_callback([this, name](uint8_t*, morvex_context*) { log.push_back("update " + name); }));
        set(object, game_object::collision, test::guest_callback([this, name](uint8_t* r, morvex_context* c) {
                // The partner arrives in the first argument register; 0 means a call with no
                // partner, which the removal test logs as a notice.
                const uint32_t partner = a1(c);
                log.push_back("hit " + name + " by " + (partner == 0 ? std::string("none") : names_of(r, partner)));
            }));
        set(object, game_object::position[0], x);
        set(object, game_object::position[2], z);
        set(object, game_object::radius, radius);
        set(object, game_object::class_mask, classes);
        set(object, game_object::test_mask, tests);
        set(object, game_object::callback_flags, callback_flags);
        names.emplace_back(object, name);
        return object;
    }
    std::string names_of(uint8_t*, uint32_t object) {
        for (const auto& [o, n] : names) {
            if (o == object) return n;
        }
        return "?";
    }

    std::vector<std::pair<uint32_t, std::string>> names;
    std::vector<std::string> log;
};

TEST_F(ObjectPass, ContactByTheOctagonalDistance) {
    struct Case {
        int32_t dx, dz, radius_a, radius_b;
        bool touch;
    };
    // d = dx + dz - min(dx, dz) / 2: (3, 4) gives 6.
    const Case cases[] = {{3, 4, 3, 3, true},  {3, 4, 2, 3, false},  {-3, -4, 3, 3, true},
                          {10, 0, 5, 5, true}, {10, 1, 5, 5, false}, {0, 0, 0, 0, true}};
    // Contact includes equality. (10, 0) with radii 5 and 5 gives d = 10 and touches; (10, 1)
    // gives 11 and does not. Negative deltas act like their magnitudes.
    for (const Case& c : cases) {
        log.clear();
        call(func_8002AC10);
        const uint32_t a = body("a", 100, 200, c.radius_a, 0, 1);
        // b's class matches a's test mask, but b tests nothing and, with callback flags 0, records
        // no hit, so a contact logs exactly one line.
        body("b", 100 + c.dx, 200 + c.dz, c.radius_b, 1, 0, 0);
        call(check_object_collisions, {a});
        EXPECT_EQ(log.size(), c.touch ? 1u : 0u) << c.dx << "," << c.dz;
    }
}

TEST_F(ObjectPass, EachTesterReportsItsFirstContactToBoth) {
    body("a", 0, 0, 5, 1, 1);
    body("b", 3, 0, 5, 1, 1);
    body("c", 1, 0, 5, 1, 0); // touches a too, but a's test ends at b
    body("far", 1000, 0, 5, 1, 1);
    call(update_all_game_objects);
    // In each tester's turn its own hit comes first, then its partner's, then its update. a
    // reports only b although c also touches it, and c, which tests nothing, just updates.
    EXPECT_EQ(log, (std::vector<std::string>{"hit a by b", "hit b by a", "update a", "hit b by a", "hit a by b",
                                             "update b", "update c", "update far"}));
}

TEST_F(ObjectPass, ARemovedObjectIsTestedOnceMoreThenNoticedBeforeItsTasksGo) {
    const uint32_t gone = body("gone", 0, 0, 5, 1, 1, 0x2 | 0x8);
    body("other", 2, 0, 5, 1, 0, 0);
    set(gone, game_object::flags, 8 | 0x10);
    // This task plus the worker's first task make the two tasks that removal returns to the pool,
    // the +2 checked below.
    call(task_add, {gone, 0x80001000u, 1});
    const uint32_t tasks_free = field(task_pool.address, pool_descriptor::free_count);
    uint32_t free_at_notice = 0;
    set(gone, game_object::collision, test::guest_callback([&](uint8_t*, morvex_context* c) {
            log.push_back(a1(c) == 0 ? "notice" : "hit");
            free_at_notice = field(task_pool.address, pool_descriptor::free_count);
        }));
    call(update_all_game_objects);
    EXPECT_EQ(log, (std::vector<std::string>{"hit", "hit", "notice", "update other"}))
        << "tested twice, removed in the same pass";
    EXPECT_EQ(free_at_notice, tasks_free) << "the notice comes before the tasks are released";
    EXPECT_EQ(field(task_pool.address, pool_descriptor::free_count), tasks_free + 2);
    EXPECT_EQ(field(gone, game_object::notice_flags) & 0x8, 0x8);
    EXPECT_EQ(objects().size(), 1u);
}

TEST_F(ObjectPass, ALightOwnerReleasesItsLightOnRemoval) {
    call(reset_lights);
    const uint32_t owner = body("owner", 0, 0, 0, 0, 0);
    const uint32_t light = call(create_light, {owner, 0x80333000u});
    ASSERT_NE(light, 0u);
    set(owner, game_object::flags, field(owner, game_object::flags) | 0x10 | 0x4);
    call(update_all_game_objects);
    EXPECT_EQ(word(light_list.address), 0u);
    // Five free slots is the whole pool after reset_lights, so the owner's light was returned.
    EXPECT_EQ(field(light_pool.address, pool_descriptor::free_count), 5u);
}

TEST_F(ObjectPass, ObjectsLinkedBehindTheCurrentOneRunInTheSamePass) {
    const uint32_t spawner = worker(0, 0x1000);
    set(spawner, game_object::update, test::guest_callback([&](uint8_t* r, morvex_context* c) {
            log.push_back("spawner");
            // The size check limits the spawner to one round of creation, so the list ends at
            // three objects.
            if (objects().size() < 3) {
                // The worker made with 0x800 runs later in this pass and the one made with 0x2000
                // does not, as the expected log shows.
                const uint32_t behind = test::call_guest(r, c, create_worker, {0, 0x800});
                write(r, behind, game_object::update,
                      test::guest_callback([&](uint8_t*, morvex_context*) { log.push_back("behind"); }));
                const uint32_t ahead = test::call_guest(r, c, create_worker, {0, 0x2000});
                write(r, ahead, game_object::update,
                      test::guest_callback([&](uint8_t*, morvex_context*) { log.push_back("ahead"); }));
            }
        }));
    call(update_all_game_objects);
    EXPECT_EQ(log, (std::vector<std::string>{"spawner", "behind"}));
}

class DrawFlush : public test::ObjectFixture {
protected:
    // Builds one draw entry: key at 0, batch at 4, four distinct state words from 0x8, next entry
    // at 0x18 (0 ends the list) and flags at 0x1C.
    void entry(uint32_t at, int32_t key, uint32_t batch, uint32_t flags, uint32_t next) {
        memory.set_u32(at, static_cast<uint32_t>(key));
        memory.set_u32(at + 4, batch);
        for (uint32_t i = 0; i < 4; i++) memory.set_u32(at + 8 + 4 * i, 0x80500000u + 0x100 * i);
        memory.set_u32(at + 0x18, next);
        memory.set_u32(at + 0x1C, flags);
    }
    // Makes the entry list the frame's draw list during the pass.
    void draw(uint32_t head) {
        // The head is written from a guest update so that it is in place while the pass runs.
        const uint32_t drawer = worker(0);
        set(drawer, game_object::update,
            test::guest_callback([head](uint8_t* r, morvex_context*) { write(r, draw_list, head); }));
        call(update_all_game_objects);
    }
};

TEST_F(DrawFlush, DisplayListItemsLoadTheVerticesOfTheFramebufferBeingBuilt) {
    open_frame(1);
    const uint32_t batch = 0x80400000u;
    // Type byte 0 marks display-list items: count 2 at 0x24, two pairs of vertex pointers from
    // 0x28, and one further address per item at 0x48 and 0x4C.
    memory.set_u8(batch, 0);
    memory.set_u32(batch + 0x24, 2);
    for (uint32_t i = 0; i < 4; i++) memory.set_u32(batch + 0x28 + 4 * i, 0x80410000u + 0x1000 * i);
    memory.set_u32(batch + 0x48, 0x80420000u);
    memory.set_u32(batch + 0x4C, 0x80421000u);
    entry(0x80401000u, 0, batch, 0, 0);
    draw(0x80401000u);
    // With frame 1 open, items 0 and 1 load vertices from the second pair, 0x80412000 and
    // 0x80413000. Each is followed by its address from 0x48 or 0x4C, all written with the top byte
    // cleared.
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {0x01020040u, 0x00412000u}, {0x06000000u, 0x00420000u}, {0x01020040u, 0x00413000u}, {0x06000000u, 0x00421000u}};
    EXPECT_EQ(commands_in(gfx_buffer::main_list.offset, main_list_cursor), expected);
}

TEST_F(DrawFlush, Turbo3DItemsTakeTheirFirstStateFromTheEntry) {
    const uint32_t batch = 0x80400000u;
    memory.set_u8(batch, 1);
    memory.set_u32(batch + 0x24, 2);
    memory.set_u32(batch + 0x28, 0x80430000u); // item 0: three records
    memory.set_u32(batch + 0x38, 3);
    memory.set_u32(batch + 0x2C, 0x80440000u); // item 1: none
    memory.set_u32(batch + 0x3C, 0);
    for (uint32_t j = 0; j < 3; j++) {
        memory.set_u32(0x80430000u + 16 * j + 4, 0xA0 + j);
        memory.set_u32(0x80430000u + 16 * j + 8, 0xB0 + j);
        memory.set_u32(0x80430000u + 16 * j + 12, 0xC0 + j);
    }
    entry(0x80401000u, 0, batch, 0, 0x80402000u);
    entry(0x80402000u, 1, batch, 0x2, 0x80403000u); // deferred
    entry(0x80403000u, 2, batch, 0x3, 0);           // skipped
    draw(0x80401000u);
    // Only item 0's three records are written. The first takes the entry's first state word
    // 0x80500000 in place of 0xA0, the later ones keep their own, and item 1 with count 0 adds
    // none.
    const std::vector<std::vector<uint32_t>> records = {
        {0, 0x80500000u, 0xB0, 0xC0}, {0, 0xA1, 0xB1, 0xC1}, {0, 0xA2, 0xB2, 0xC2}};
    EXPECT_EQ(objects_in(gfx_buffer::turbo3d_list.offset, turbo3d_cursor), records);
    // The entry flagged 0x2 fills the deferred list with the same records, and the one flagged 0x3
    // adds to neither list; Turbo3D items leave the main list untouched.
    EXPECT_EQ(objects_in(gfx_buffer::deferred_list.offset, deferred_cursor), records);
    EXPECT_TRUE(commands_in(gfx_buffer::main_list.offset, main_list_cursor).empty());
}

TEST_F(DrawFlush, AnEmptyDrawListWritesNothing) {
    // Set outside the pass and pointing at no built entry, this head shows that the pass clears
    // draw_list itself, which is why draw() writes it from inside.
    memory.set_u32(draw_list.address, 0x80401000u);
    call(update_all_game_objects);
    EXPECT_EQ(word(draw_list.address), 0u) << "emptied before the walk";
    EXPECT_TRUE(objects_in(gfx_buffer::turbo3d_list.offset, turbo3d_cursor).empty());
    EXPECT_TRUE(commands_in(gfx_buffer::main_list.offset, main_list_cursor).empty());
}

} // namespace
} // namespace quellmar
