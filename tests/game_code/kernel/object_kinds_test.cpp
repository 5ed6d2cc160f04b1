/*
 * Checks the kernel's object creators: workers, UI elements, model instances with and without
 * properties, KMD objects and 3D sprites. Each test starts from ObjectFixture with a position of
 * (10, 20, 30) in guest memory and asset_find answering 3. Asset table entry 3 points at image
 * data and at a model asset that model_asset fills with only the words the creators read. The
 * tests check the object's fields, its model record, and the recorded calls (init_transform,
 * math_translate, asset_find and others). Failure paths are reached by shrinking the model pool
 * with take_models or by making asset_find return -1.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "object_fixture.h"

namespace quellmar {
namespace {

using namespace quellmar::kernel;
namespace model_record = models::model_record;
using test::callee_fakes;
using test::FakeCall;

// Fixed guest addresses for the creators' inputs and the parts of the model asset.
constexpr uint32_t position = 0x80300000u;
constexpr uint32_t asset = 0x80310000u;
constexpr uint32_t node_table = 0x80312000u;
constexpr uint32_t headers = 0x80313000u;
constexpr uint32_t node_records = 0x80314000u;
constexpr uint32_t properties = 0x80315000u;
constexpr uint32_t name = 0x80316000u;

class ObjectKinds : public test::ObjectFixture {
protected:
    void SetUp() override {
        ObjectFixture::SetUp();
        memory.set_u32(position, 10);
        memory.set_u32(position + 4, 20);
        memory.set_u32(position + 8, 30);
        callee_fakes().on("asset_find", [](uint8_t*, morvex_context* c) { return_s32(c, 3); });
        // Entry 3, because asset_find answers 3 in these tests.
        const uint32_t entry = models::asset_table.address + 3 * models::asset_entry::size;
        memory.set_u32(entry, 0x80320000u); // image data
        memory.set_u32(entry + 4, asset);   // built model
        // By default, a two-node asset with no animations and no node table.
        model_asset(2, 0, 0);
    }
    // A model asset of `nodes` nodes; with a node table when `table`.
    void model_asset(uint16_t nodes, uint32_t animations, uint32_t table, uint32_t flags = 0) {
        // Node count at 0x128, animation table at 0x148, node table at 0x150, and per-node header
        // pointers from 0x2A8.
        memory.set_u32(asset + 0x128, nodes);
        memory.set_u32(asset + 0x148, animations);
        memory.set_u32(asset + 0x150, table);
        // These two marks are what template_size_word gets for a model record and for a KMD
        // record.
        memory.set_u16(asset + 0x234, 0xBEEF);
        memory.set_u32(asset + 0x31C, node_records);
        memory.set_u32(asset + 0x3CC, flags);
        memory.set_u16(asset + 0xA64, 0xC0DE);
        for (uint32_t i = 0; i < nodes; i++) {
            memory.set_u32(asset + 0x2A8 + 4 * i, headers + 0x20 * i);
            // Each node's 24-byte header holds 0x11000000*(node+1)+offset, so node 1's word at +4
            // reads 0x22000004 wherever it is copied.
            for (uint32_t b = 0; b < 24; b += 4) memory.set_u32(headers + 0x20 * i + b, 0x11000000u * (i + 1) + b);
        }
    }
    uint32_t record(uint32_t object) { return field(object, game_object::model); }
    uint32_t free_models() { return field(model_pool.address, pool_descriptor::free_count); }
    // Writes leave at +4 and leave-1 at +0xC of the pool descriptor; with leave 0, the u16 wraps
    // to 0xFFFF.
    void take_models(uint32_t leave) {
        memory.set_u32(model_pool.address + 4, leave);
        memory.set_u16(model_pool.address + 0xC, static_cast<uint16_t>(leave - 1));
    }
};

TEST_F(ObjectKinds, AWorkerRunsOnlyCode) {
    // 0x11000 is passed as the priority to show only its low 16 bits are kept.
    const uint32_t object = call(create_worker, {0x80004FC0u, 0x11000u});
    EXPECT_EQ(field(object, game_object::flags), 8u);
    EXPECT_EQ(field(object, game_object::update), 0x80004FC0u);
    EXPECT_EQ(field(object, game_object::priority), 0x1000) << "the low 16 bits";
    EXPECT_EQ(field(object, game_object::position[1]), 0) << "the default position (zero in this memory)";
    // Given no task of its own, the worker's first task runs task_end.
    EXPECT_EQ(field(field(object, game_object::first_task), object_task::callback), address_of::task_end);
}

TEST_F(ObjectKinds, AUIElementTakesItsTemplateAndImage) {
    const uint32_t element_template = 0x80317000u;
    // Template layout: timer at 0, task callback at +4, flags at +8, priority at +0xC, asset name
    // at +0x10. Flags 0x4 become object flags 0x10004.
    memory.set_u16(element_template, 7);
    memory.set_u32(element_template + 4, 0x80009990u);
    memory.set_u32(element_template + 8, 0x4);
    memory.set_u16(element_template + 0xC, 0x900);
    memory.set_u32(element_template + 0x10, name);
    const uint32_t object = call(create_ui_element, {position, element_template, 0xABAB});
    EXPECT_EQ(field(object, game_object::flags), 0x10004u) << "starts hidden";
    EXPECT_EQ(field(object, game_object::update), address_of::func_80015724);
    EXPECT_EQ(field(object, game_object::timer), 7);
    EXPECT_EQ(field(object, game_object::priority), 0x900);
    EXPECT_EQ(field(object, game_object::image), 0x80320000u);
    EXPECT_EQ(field(object, game_object::position[0]), 10);
    EXPECT_EQ(field(field(object, game_object::first_task), object_task::callback), 0x80009990u);
    EXPECT_EQ(callee_fakes().texts("asset_find"),
              (std::vector<std::string>{FakeCall{"asset_find", {name, 0xABAB}}.text()}));

    // asset_find's -1 must give image 0, not a read of the table entry before the first.
    callee_fakes().on("asset_find", [](uint8_t*, morvex_context* c) { return_s32(c, -1); });
    const uint32_t missing = call(create_ui_element, {position, element_template, 0xABAB});
    EXPECT_EQ(field(missing, game_object::image), 0u) << "no image rather than the entry before the table";
}

TEST_F(ObjectKinds, AModelInstanceBuildsItsRecordWithoutANodeTable) {
    // Asset flags 1 and an animation table, which makes model_change_animation run once.
    model_asset(2, 0x80318000u, 0, 1);
    const uint32_t object = call(create_model_instance, {position, 0x1000, 0, asset});
    const uint32_t m = record(object);
    // One of the pool's 16 records is taken.
    EXPECT_EQ(free_models(), 15u);
    EXPECT_EQ(field(object, game_object::flags), 0x80044001u);
    EXPECT_EQ(field(object, game_object::update), models::address_of::model_update);
    EXPECT_EQ(field(m, model_record::node_count), 2);
    EXPECT_EQ(field(m, model_record::model_template_ptr), asset);
    EXPECT_EQ(field(m, model_record::kmd_template_ptr), 0u);
    EXPECT_EQ(field(m, model_record::node_transforms), 0u);
    EXPECT_EQ(field(m, model_record::animation_table), 0x80318000u);
    EXPECT_EQ(field(m, model_record::template_size_word), 0xBEEFu);
    EXPECT_EQ(field(m, model_record::draw_entry_count), 2u);
    // The draw entries from +0x60C point at the node records, which are 88 bytes apart: entry 1
    // holds node_records+88.
    EXPECT_EQ(word(m + 0x60C + 32), node_records + 88);
    // Node headers are copied into two 88-byte-per-node sets, at +0xAB0 for framebuffer 0 and
    // +0x1500 for framebuffer 1.
    EXPECT_EQ(word(m + 0xAB0 + 88 + 4), 0x22000004u) << "node 1's header for framebuffer 0";
    EXPECT_EQ(word(m + 0x1500 + 88 + 20), 0x22000014u) << "and for framebuffer 1";
    EXPECT_EQ(callee_fakes().texts("init_transform").back(),
              (FakeCall{"init_transform", {object + 0xD0, m + 0x10, 0xFFFFFFFFu, 0xFFFFFFFEu}}.text()));
    EXPECT_EQ(callee_fakes().texts("math_translate").back(),
              (FakeCall{"math_translate", {m + 0xA8, m + 0x9E4}}.text()));
    EXPECT_EQ(callee_fakes().texts("model_change_animation"),
              (std::vector<std::string>{FakeCall{"model_change_animation", {object}}.text()}));
}

// A node that has no Turbo3D records in its template (a node without batches,
// or one the heap had no room for) gets empty states: it draws nothing, and
// no state is read from address 0.
TEST_F(ObjectKinds, ANodeWithoutTemplateStatesGetsEmptyStates) {
    model_asset(2, 0, 0);
    // Node 1's header pointer is 0. Both the plain creator and the properties creator are checked.
    memory.set_u32(asset + 0x2A8 + 4, 0);
    for (const uint32_t m : {record(call(create_model_instance, {position, 0x1000, 0, asset})),
                             record(call(create_model_instance_with_properties, {position, name, 0, 7}))}) {
        EXPECT_EQ(word(m + 0xAB0 + 4), 0x11000004u) << "node 0's header is copied";
        for (const uint32_t set : {0xAB0u, 0x1500u}) {
            for (uint32_t b = 0; b < 24; b += 4) EXPECT_EQ(word(m + set + 88 + b), 0u) << std::hex << set << " " << b;
        }
    }
}

TEST_F(ObjectKinds, NodeTableNodesHangUnderTheRootInTableOrder) {
    model_asset(2, 0, node_table);
    memory.set_u32(node_table + 4, 0x3F800000u);
    // Node table entries are 16 bytes each from +16, the parent index first: -1 means under the
    // root.
    memory.set_u32(node_table + 16, static_cast<uint32_t>(-1)); // node 0 under the root
    memory.set_u32(node_table + 32, 0);                         // node 1 under node 0
    const uint32_t object = call(create_model_instance, {position, 0x1000, 0, asset});
    const uint32_t m = record(object);
    const uint32_t nodes = field(m, model_record::node_transforms);
    ASSERT_NE(nodes, 0u);
    EXPECT_EQ(field(m, model_record::node_rest_offsets), node_table + 16);
    EXPECT_EQ(word(m + 0x9E4), 0x3F800000u);
    // The transform chain: object, record, node 0 under the record, then node 1 under node 0, with
    // node transforms 280 bytes apart.
    const std::vector<std::string> expected = {
        FakeCall{"init_transform", {0, object + 0xD0, 0xFFFFFFFEu, 0xFFFFFFFDu}}.text(), // obj_init's
        FakeCall{"init_transform", {object + 0xD0, m + 0x10, 0xFFFFFFFFu, 0xFFFFFFFEu}}.text(),
        FakeCall{"init_transform", {m + 0x10, nodes, 0, 0xFFFFFFFFu}}.text(),
        FakeCall{"init_transform", {nodes, nodes + 280, 1, 0}}.text(),
    };
    EXPECT_EQ(callee_fakes().texts("init_transform"), expected);
    // Node 1's rest offset is taken from its table entry, just after the parent index.
    EXPECT_EQ(callee_fakes().texts("math_translate").back(),
              (FakeCall{"math_translate", {nodes + 280 + 0x98, node_table + 32 + 4}}.text()));
    EXPECT_TRUE(callee_fakes().calls_of("model_change_animation").empty());
}

// An empty model pool, or no asset (a model word of the data left 0 by a
// missing file): the object taken is removed unseen and no model record is used.
TEST_F(ObjectKinds, AnEmptyModelPoolOrNoAssetLeavesTheObjectToBeRemovedUnseen) {
    for (const bool empty_pool : {false, true}) {
        SCOPED_TRACE(empty_pool ? "empty pool" : "no asset");
        if (empty_pool) take_models(0);
        const uint32_t models_before = free_models();
        bool updated = false;
        // The empty-pool case passes a valid asset, and the other case passes asset 0.
        const uint32_t object = call(create_model_instance, {position, 0x1000, 0, empty_pool ? asset : 0u});
        EXPECT_EQ(object, 0u);
        EXPECT_EQ(free_models(), models_before);
        const uint32_t taken = objects().at(0);
        // The object is left with only flag 0x10, the flag that gets an object removed on the next
        // update.
        EXPECT_EQ(field(taken, game_object::flags), 0x10u);
        set(taken, game_object::update, test::guest_callback([&](uint8_t*, morvex_context*) { updated = true; }));
        call(update_all_game_objects);
        EXPECT_TRUE(objects().empty());
        EXPECT_FALSE(updated);
    }
}

TEST_F(ObjectKinds, PropertiesCreatorsNameTheirAssetAndBuildPerNodeData) {
    // Properties layout: asset name at 0, task at +4, priority at +0xA, and per-node data at +0xC,
    // which goes to func_800359E4.
    memory.set_u32(properties, name);
    memory.set_u32(properties + 4, 0x80009990u);
    memory.set_u16(properties + 0xA, 0x1234);
    memory.set_u32(properties + 0xC, 0x80319000u);
    const uint32_t object = call(create_model_instance_with_properties, {position, 0, properties, 7});
    const uint32_t m = record(object);
    EXPECT_EQ(field(object, game_object::priority), 0x1234);
    EXPECT_EQ(field(object, game_object::flags), 0x40001u);
    EXPECT_EQ(field(m, model_record::animation_current), -1);
    EXPECT_EQ(callee_fakes().texts("func_800359E4"),
              (std::vector<std::string>{FakeCall{"func_800359E4", {m, 0x80319000u}}.text()}));
    ASSERT_EQ(callee_fakes().calls_of("str_copy").size(), 1u);
    // The name is first copied into a buffer, and that buffer is what asset_find receives.
    const uint32_t buffer = callee_fakes().calls_of("str_copy")[0].args[0];
    EXPECT_EQ(callee_fakes().texts("asset_find"),
              (std::vector<std::string>{FakeCall{"asset_find", {buffer, 7}}.text()}));

    // Without properties: priority 0x1000, no task, no per-node data.
    const uint32_t plain = call(create_model_instance_with_properties, {position, name, 0, 7});
    EXPECT_EQ(field(plain, game_object::priority), 0x1000);
    EXPECT_EQ(field(record(plain), model_record::draw_groups), 0u);

    // A missing asset or an empty pool: nothing taken from the model pool.
    callee_fakes().on("asset_find", [](uint8_t*, morvex_context* c) { return_s32(c, -1); });
    const uint32_t models_before = free_models();
    EXPECT_EQ(call(create_model_instance_with_properties, {position, name, 0, 7}), 0u);
    EXPECT_EQ(free_models(), models_before);
}

TEST_F(ObjectKinds, AKmdObjectsRecordComesFromTheHeapAndGoesBackThere) {
    const uint32_t object = call(create_kmd_object, {position, name, 0, 7});
    const uint32_t m = record(object);
    EXPECT_EQ(free_models(), 16u);
    EXPECT_EQ(field(object, game_object::update), models::address_of::model_update_kmd);
    EXPECT_EQ(field(m, model_record::kmd_template_ptr), asset);
    EXPECT_EQ(field(m, model_record::model_template_ptr), 0u);
    EXPECT_EQ(field(m, model_record::template_size_word), 0xC0DEu);
    EXPECT_EQ(callee_fakes().texts("str_concat").size(), 1u);
    // The KMD creator appends kmd_suffix to the name before looking up the asset.
    EXPECT_EQ(callee_fakes().calls_of("str_concat")[0].args[1], kmd_suffix.address);

    // The record sits in a heap block whose header is 24 bytes before it. Bit 0 of the header's
    // first word is 0 while the block is in use.
    EXPECT_EQ(word(m - 24) & 1, 0u);
    set(object, game_object::flags, field(object, game_object::flags) | 0x10);
    call(update_all_game_objects);
    call(update_all_game_objects);
    EXPECT_TRUE(objects().empty());
    EXPECT_EQ(free_models(), 16u) << "the heap record does not enter the model pool";
    EXPECT_EQ(word(m - 24) & 1, 1u) << "its block is free again";
}

TEST_F(ObjectKinds, ThreeDSpritesSetTheirDrawEntry) {
    const uint32_t sprite = call(create_3dsprite, {position, 0x1000, 0, asset});
    const uint32_t m = record(sprite);
    EXPECT_EQ(field(sprite, game_object::update), models::address_of::sprite3d_update);
    EXPECT_EQ(field(sprite, game_object::flags), 0x46003u);
    EXPECT_EQ(field(sprite, game_object::alpha), 0x80);
    // A plain sprite gets sort key -9000 at +0xA30, and a pointer to its draw entry at +0xA50.
    EXPECT_EQ(static_cast<int32_t>(word(m + 0xA30)), -9000);
    EXPECT_EQ(word(m + 0xA34), m + 0xA50);
    EXPECT_EQ(memory.u8(m + 0xA50), 1u);
    EXPECT_EQ(word(m + 0xA74), 1u);

    memory.set_u32(properties, name);
    memory.set_u32(properties + 0x14, 0x00050009u);
    // Properties flag 0x800 selects key 0x80000000, and without it the key is 0x7FFFFFFF. The low
    // half of the word at +0x14 becomes the timer (9).
    for (const auto& [flags, key] : {std::pair{0x800u, 0x80000000u}, std::pair{0x0u, 0x7FFFFFFFu}}) {
        memory.set_u32(properties + 0x10, flags);
        const uint32_t other = call(create_3dsprite_with_properties, {position, properties, 7});
        EXPECT_EQ(word(record(other) + 0xA30), key);
        EXPECT_EQ(field(other, game_object::timer), 9);
        EXPECT_EQ(field(other, game_object::flags), 0x40003u | flags);
    }

    // With one free record, the properties creator fails without taking an object. With none, the
    // plain creator fails too.
    take_models(1);
    const size_t objects_before = objects().size();
    EXPECT_EQ(call(create_3dsprite_with_properties, {position, properties, 7}), 0u);
    EXPECT_EQ(objects().size(), objects_before) << "no object is taken while only one record is free";
    take_models(0);
    EXPECT_EQ(call(create_3dsprite, {position, 0x1000, 0, asset}), 0u);
    EXPECT_EQ(objects().size(), objects_before);
}

} // namespace
} // namespace quellmar
