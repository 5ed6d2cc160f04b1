#pragma once
// Projectiles of two fighters: templates, frame lists and spawn lists written
// as the character data holds them, the numbered asset slots, the object
// creators stood in for by makers of objects with their own model records and
// tasks (each recorded), the real angle and matrix math, and the damage code
// stood in for with a chosen reaction.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fighter_fixture.h"

namespace quellmar::test {

struct ProjectileKind {
    int16_t lifetime = 0;
    int16_t spawn_node = -1;
    std::array<int32_t, 3> offset{};
    std::array<int32_t, 3> velocity{};
    int16_t frame_list = 0; // byte offset in the frame-list block
    int16_t hold = 0;
    int16_t sprite_asset = 0;
    int16_t model_asset = 0;
    int32_t loop_frame = 0;
    uint16_t flags = 0;
    int16_t follow_up = -1;
    int16_t follow_up_first = 0;
    int16_t follow_up_every = 0;
    int16_t fade_start = 0;
    int16_t fade_length = 0;
    int16_t impact = 0;
    std::array<uint32_t, 2> lights{0x11223300, 0x44556600};
};

// One object the stood-in creators made.
struct Made {
    std::string creator; // "sprite", "model"
    uint32_t object;
    std::array<int32_t, 3> position;
    uint32_t priority, task, asset;
};

class ProjectileFixture : public FighterFixture {
protected:
    void SetUp() override;

    // Writes the kinds of `player` as its template table.
    void kinds(uint32_t player, const std::vector<ProjectileKind>& list);
    uint32_t kind_template(uint32_t player, uint32_t kind) const;
    // Writes the frame-list block and the spawn-list table of `player`.
    void frame_lists(uint32_t player, const std::vector<uint8_t>& bytes);
    void spawn_lists(uint32_t player, const std::vector<uint8_t>& bytes);

    uint32_t spawn(uint32_t spawner, uint32_t kind);
    void update(uint32_t object);
    bool removed(uint32_t object);
    int16_t frame_of(uint32_t object) { return field(object, kernel::game_object::timer); }
    uint32_t task_of(uint32_t object) { return field(object, kernel::game_object::current_task); }

    // What the next objects get: their models' frame count and node count.
    int32_t next_frames = 20;
    int16_t next_nodes = 4;
    int refuse_from = -1; // the maker refuses from this object on (-1: never)
    std::vector<Made> made;
    int16_t reaction = 101; // what the damage code answers
    uint32_t shake = 0x8037F000;
};

} // namespace quellmar::test
