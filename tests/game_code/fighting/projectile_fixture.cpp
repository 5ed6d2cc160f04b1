/*
 * Builds a two-fighter test bed for the projectile code. It zeroes an area for made objects,
 * models, tasks, node arrays and per-player data blocks, installs the real math tables, and
 * registers the projectile callbacks at their addresses. The create_3dsprite and
 * create_model_instance fakes are replaced by a maker that places object k at fixed strides from
 * its index in made, and made is cleared on each SetUp. The damage and shake fakes answer with the
 * reaction and shake fields. Tests write kinds, frame lists and spawn lists into the blocks after
 * SetUp, then spawn objects and drive them through update.
 */
#include "projectile_fixture.h"

#include <cstring>

#include "game_common/call.h"
#include "game_models/functions.h"
#include "game_test/math_tables.h"

namespace quellmar::test {

using namespace quellmar::fighting;

namespace {

// Object k sits at objects + 0x400 * k, its model at models_at + 0x2000 * k, its task at tasks +
// 0x100 * k and its nodes at node_arrays + 0x800 * k.
constexpr uint32_t objects = 0x80400000;
constexpr uint32_t models_at = 0x80420000;
constexpr uint32_t tasks = 0x80460000;
constexpr uint32_t node_arrays = 0x80470000;
constexpr uint32_t blocks = 0x80480000; // per player: templates, frame lists, spawn lists
// SetUp zeroes everything from objects up to here, the data blocks included.
constexpr uint32_t area_end = 0x80490000;

// Block 0 holds the templates, block 1 the frame lists and block 2 the spawn lists. For example,
// player 1's spawn lists start at blocks + 0x4000 + 0x2000.
uint32_t block(uint32_t player, uint32_t which) { return blocks + 0x4000 * player + 0x1000 * which; }

} // namespace

void ProjectileFixture::SetUp() {
    FighterFixture::SetUp();
    // Clearing this area first means unwritten kinds read as all-zero templates, and no object or
    // task is left over from a previous case.
    std::memset(memory.host(objects), 0, area_end - objects);
    made.clear();
    install_math_tables(memory);
    call(func_80012490);
    // Lets calls through these addresses reach the real functions. update depends on this, since
    // it calls through a task's stored callback address.
    stand_at({{address_of::projectile_update_sprite, projectile_update_sprite},
              {address_of::projectile_update_model, projectile_update_model},
              {address_of::projectile_on_impact, projectile_on_impact},
              {address_of::projectile_impact_fade_model, projectile_impact_fade_model},
              {address_of::projectile_fade_away, projectile_fade_away},
              {address_of::func_8002A870, func_8002A870},
              {address_of::func_8002A4E0, func_8002A4E0},
              {address_of::func_8002A288, func_8002A288},
              {address_of::projectile_spawn_at_frame, projectile_spawn_at_frame}});
    auto maker = [this](const char* creator) {
        return [this, creator](uint8_t* r, morvex_context* c) {
            // The index in made counts refused attempts too, and it fixes where each object and
            // its parts go.
            const uint32_t k = static_cast<uint32_t>(made.size());
            uint32_t object = 0;
            // With refuse_from set to n, call n and every later call return 0. They are still
            // recorded, as an empty entry.
            if (refuse_from < 0 || static_cast<int>(k) < refuse_from) {
                object = objects + 0x400 * k;
                const uint32_t model = models_at + 0x2000 * k;
                const uint32_t task = tasks + 0x100 * k;
                // r4 points to the position triple. r5, r6 and r7 become the recorded priority,
                // task callback and asset.
                const uint32_t at = static_cast<uint32_t>(c->r4);
                set(object, game_object::model, model);
                set(object, game_object::first_task, task);
                set(object, game_object::current_task, task);
                set(task, object_task::flags, 1);
                set(task, object_task::callback, static_cast<uint32_t>(c->r6));
                set(model, models::model_record::frame_count, next_frames);
                set(model, models::model_record::node_count, next_nodes);
                set(model, models::model_record::node_transforms, node_arrays + 0x800 * k);
                for (uint32_t axis = 0; axis < 3; axis++) {
                    set(object, game_object::position[axis], read_s32(r, at + 4 * axis));
                }
                // Sprites start at alpha 128. Models keep the zeroed alpha.
                if (std::string(creator) == "sprite") set(object, game_object::alpha, 128);
                made.push_back({creator, object, {read_s32(r, at), read_s32(r, at + 4), read_s32(r, at + 8)},
                                static_cast<uint32_t>(c->r5), static_cast<uint32_t>(c->r6), static_cast<uint32_t>(c->r7)});
            } else {
                made.push_back({creator, 0, {}, 0, 0, 0});
            }
            c->r2 = morvex::sign_extend_32(object);
        };
    };
    callee_fakes().on("create_3dsprite", maker("sprite"));
    callee_fakes().on("create_model_instance", maker("model"));
    // The answer is read at call time, so a test can change reaction or shake after SetUp.
    callee_fakes().on("apply_damage_and_reaction",
                      [this](uint8_t*, morvex_context* c) { c->r2 = morvex::sign_extend_32(static_cast<uint32_t>(reaction)); });
    callee_fakes().on("func_80030908", [this](uint8_t*, morvex_context* c) { c->r2 = morvex::sign_extend_32(shake); });
    // The blocks cross over: data_block_10 gets the templates (block 0), data_block_9 the frame
    // lists and data_block_11 the spawn lists.
    for (uint32_t player = 0; player < 2; player++) {
        const uint32_t p = fighter[player].p;
        set(p, player_record::data_block_9, block(player, 1));
        set(p, player_record::data_block_10, block(player, 0));
        set(p, player_record::data_block_11, block(player, 2));
        for (uint32_t slot = 0; slot < 10; slot++) {
            // Slot s of player p holds 0xA0000000 + 0x100 * p + s, so an expected asset word names
            // its slot. For example, 0xA0000007 is player 0's slot 7.
            memory.set_u32(p + player_record::asset_slots[slot].offset, 0xA0000000u + 0x100 * player + slot);
        }
    }
}

// Kind k goes to the k-th template in the player's block. growing_radius is always written as -1
// here, not taken from the kind.
void ProjectileFixture::kinds(uint32_t player, const std::vector<ProjectileKind>& list) {
    for (uint32_t k = 0; k < list.size(); k++) {
        const ProjectileKind& d = list[k];
        const uint32_t t = kind_template(player, k);
        set(t, projectile_template::lifetime, d.lifetime);
        set(t, projectile_template::spawn_node, d.spawn_node);
        for (uint32_t axis = 0; axis < 3; axis++) {
            set(t, projectile_template::spawn_offset[axis], d.offset[axis]);
            set(t, projectile_template::velocity[axis], d.velocity[axis]);
        }
        set(t, projectile_template::frame_list, d.frame_list);
        set(t, projectile_template::hold, d.hold);
        set(t, projectile_template::sprite_asset, d.sprite_asset);
        set(t, projectile_template::model_asset, d.model_asset);
        set(t, projectile_template::loop_frame, d.loop_frame);
        set(t, projectile_template::flags, d.flags);
        set(t, projectile_template::follow_up, d.follow_up);
        set(t, projectile_template::follow_up_first, d.follow_up_first);
        set(t, projectile_template::follow_up_every, d.follow_up_every);
        set(t, projectile_template::fade_start, d.fade_start);
        set(t, projectile_template::fade_length, d.fade_length);
        set(t, projectile_template::growing_radius, static_cast<int16_t>(-1));
        set(t, projectile_template::impact, d.impact);
        set(t, projectile_template::light_colours[0], d.lights[0]);
        set(t, projectile_template::light_colours[1], d.lights[1]);
    }
}

uint32_t ProjectileFixture::kind_template(uint32_t player, uint32_t kind) const {
    return block(player, 0) + projectile_template::size * kind;
}

// Bytes are copied from offset 0 of the block, with no terminator added.
void ProjectileFixture::frame_lists(uint32_t player, const std::vector<uint8_t>& bytes) {
    for (uint32_t i = 0; i < bytes.size(); i++) memory.set_u8(block(player, 1) + i, bytes[i]);
}

void ProjectileFixture::spawn_lists(uint32_t player, const std::vector<uint8_t>& bytes) {
    for (uint32_t i = 0; i < bytes.size(); i++) memory.set_u8(block(player, 2) + i, bytes[i]);
}

// Returns what projectile_spawn returns, which the tests use as the new object's address.
uint32_t ProjectileFixture::spawn(uint32_t spawner, uint32_t kind) { return call(projectile_spawn, {spawner, kind}); }

// Passes the object as the first argument, then calls the current task's callback. The object
// therefore runs whichever step it last switched to.
void ProjectileFixture::update(uint32_t object) {
    CallArguments(rdram(), ctx.get()).u32(object);
    call_function(rdram(), ctx.get(), field(task_of(object), object_task::callback));
}

// Counts as removed only when the object's 0x10 flag and its task's 0x80 flag are both set.
bool ProjectileFixture::removed(uint32_t object) {
    return (field(object, game_object::flags) & 0x10) != 0 && (field(task_of(object), object_task::flags) & 0x80) != 0;
}

} // namespace quellmar::test
