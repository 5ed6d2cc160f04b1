#pragma once
// Projectiles of both fighters aimed at player 2, who stands at the origin
// with its column from y -500 to the floor, 300 around its axis: kind 0 a
// colliding sprite whose impact is kind 1, a lit-less model with a lifetime.

#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include "projectile_fixture.h"

namespace quellmar::test {

inline constexpr uint32_t head_point = 0x8048F000;

inline std::string text(const char* format, uint32_t a, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0) {
    char out[128];
    std::snprintf(out, sizeof out, format, a, b, c, d);
    return out;
}

class ProjectileImpact : public ProjectileFixture {
protected:
    void SetUp() override {
        ProjectileFixture::SetUp();
        // The target, player 2, stands at the origin; its column reaches from
        // y -500 to the floor, 300 around its axis.
        const uint32_t q = fighter[1].p;
        memory.set_u32(head_point, 0);
        memory.set_u32(head_point + 4, std::bit_cast<uint32_t>(-300.0f));
        memory.set_u32(head_point + 8, 0);
        set(q, fighting::player_record::hit_points[0], head_point);
        set(q, fighting::player_record::walk_radius2_inner, 10000);
        ProjectileKind shot{};
        shot.flags = 0x04;
        shot.hold = 50;
        shot.impact = 1;
        ProjectileKind impact{};
        impact.sprite_asset = -1;
        impact.model_asset = 3;
        impact.lifetime = 99;
        impact.flags = 0x14;
        impact.fade_start = 7;
        impact.fade_length = 9;
        kinds(0, {shot, impact});
        kinds(1, {shot, impact});
    }
    uint32_t shoot(uint32_t player, int32_t x, int32_t y, int32_t z, uint32_t kind = 0) {
        const uint32_t object = spawn(fighter[player].object, kind);
        set(object, game_object::position[0], x);
        set(object, game_object::position[1], y);
        set(object, game_object::position[2], z);
        return object;
    }
    uint32_t impact_template(uint32_t player) { return kind_template(player, 1); }
    // Player 1 as character 0 whose kind-1 projectile has ended: its burst's
    // first ring, made with a model of `frames` frames.
    uint32_t first_ring(int32_t frames) {
        set(fighter[0].p, fighting::player_record::character, 0);
        const uint32_t shot = shoot(0, 0, -100, 0, 1);
        call(projectile_cleanup, {shot, kind_template(0, 1)});
        update(shot);
        next_frames = frames;
        update(shot); // at node 0 (the origin)
        return made.back().object;
    }
    std::vector<std::string> damage_calls() const { return callee_fakes().texts("apply_damage_and_reaction"); }
};

} // namespace quellmar::test
