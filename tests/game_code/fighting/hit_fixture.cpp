/*
 * Sets up two fighters' hit-box records so that the hit code reads float positions the test
 * chooses. Each of the nine points lives in a scratch slot at point_area, and the record's
 * matching field is pointed at that slot. Offset points are written in place inside the record, at
 * the node's world position. SetUp must run before the setters: it zeroes every point of both
 * players and clears the point-7 presence byte. The remaining setters write radii, positions, yaw
 * and combat-state flags through the generic field setter.
 */
#include "hit_fixture.h"

#include <bit>

namespace quellmar::test {

using namespace quellmar::fighting;

namespace {

// Point slots are 0x100 bytes per player and 16 bytes per point. For example, player 1's root (i =
// 8) starts at point_area + 0x100 + 0x80 = point_area + 0x180.
constexpr uint32_t point_area = 0x80370000;
// Byte offset of the world-position triple inside an offset node. offset_address adds it to the
// node's own offset in the record.
constexpr uint32_t world_position = 0x108;

struct OffsetFields {
    Field<uint8_t> present;
    uint32_t node;
};
// Returns the presence byte and node offset for an Offset. Case e, and any value outside a to d,
// falls through to the e fields.
OffsetFields offset_fields(Offset which) {
    switch (which) {
    case Offset::a: return {hitbox_record::has_offset_a, hitbox_record::offset_node_a.offset};
    case Offset::b: return {hitbox_record::has_offset_b, hitbox_record::offset_node_b.offset};
    case Offset::c: return {hitbox_record::has_offset_c, hitbox_record::offset_node_c.offset};
    case Offset::d: return {hitbox_record::has_offset_d, hitbox_record::offset_node_d.offset};
    case Offset::e: break;
    }
    return {hitbox_record::has_offset_e, hitbox_record::offset_node_e.offset};
}

} // namespace

void HitFixture::SetUp() {
    FighterFixture::SetUp();
    // Zeroing all nine points also points every hit_points, hit_point_7 and root_point field at
    // its scratch triple.
    for (uint32_t player = 0; player < 2; player++) {
        for (uint32_t i = 0; i < 9; i++) {
            set_point(player, i, 0.0f, 0.0f, 0.0f);
        }
        // set_point for i = 7 has just raised the point-7 flag. Clearing it here leaves point 7
        // absent until a test sets it again.
        memory.set_u8(hitbox(player) + hitbox_record::has_point_7.offset, 0);
    }
}

// Meant for player 0 or 1 and i from 0 to 8. For example, player 1 with i = 2 gives point_area +
// 0x120.
uint32_t HitFixture::point_address(uint32_t player, uint32_t i) const { return point_area + 0x100 * player + 16 * i; }

void HitFixture::set_point(uint32_t player, uint32_t i, float x, float y, float z) {
    const uint32_t at = point_address(player, i);
    // Floats are stored by bit pattern as 32-bit words at +0, +4 and +8. The fourth word of the
    // 16-byte slot is left untouched.
    memory.set_u32(at, std::bit_cast<uint32_t>(x));
    memory.set_u32(at + 4, std::bit_cast<uint32_t>(y));
    memory.set_u32(at + 8, std::bit_cast<uint32_t>(z));
    // Indices 0 to 6 go to the hit_points array, 7 to its own field, and any other value to the
    // root.
    const uint32_t field = i < 7 ? hitbox_record::hit_points[i].offset
                           : i == 7 ? hitbox_record::hit_point_7.offset
                                    : hitbox_record::root_point.offset;
    memory.set_u32(hitbox(player) + field, at);
    if (i == 7) {
        memory.set_u8(hitbox(player) + hitbox_record::has_point_7.offset, 1);
    }
}

uint32_t HitFixture::offset_address(uint32_t player, Offset which) const {
    return hitbox(player) + offset_fields(which).node + world_position;
}

void HitFixture::set_offset(uint32_t player, Offset which, float x, float y, float z) {
    const uint32_t at = offset_address(player, which);
    memory.set_u32(at, std::bit_cast<uint32_t>(x));
    memory.set_u32(at + 4, std::bit_cast<uint32_t>(y));
    memory.set_u32(at + 8, std::bit_cast<uint32_t>(z));
    // Raises the offset's presence byte. Nothing in this fixture lowers it again.
    memory.set_u8(hitbox(player) + offset_fields(which).present.offset, 1);
}

// inner goes to walk_radius2_inner and outer to walk_radius2, each stored exactly as given.
void HitFixture::set_radii(uint32_t player, int32_t inner, int32_t outer) {
    set(hitbox(player), hitbox_record::walk_radius2_inner, inner);
    set(hitbox(player), hitbox_record::walk_radius2, outer);
}

// Positions are integers written on the fighter's game object, not on the hit-box record.
void HitFixture::set_position(uint32_t player, int32_t x, int32_t y, int32_t z) {
    set(fighter[player].object, game_object::position[0], x);
    set(fighter[player].object, game_object::position[1], y);
    set(fighter[player].object, game_object::position[2], z);
}

// The yaw is the second of the object's three angles.
void HitFixture::set_yaw(uint32_t player, int16_t yaw) { set(fighter[player].object, game_object::angles[1], yaw); }

// Writes the flags of the player's combat state 0.
void HitFixture::set_my_flags(uint32_t player, uint32_t flags) {
    set(state_of(player, 0), combat_state_record::flags, flags);
}

} // namespace quellmar::test
