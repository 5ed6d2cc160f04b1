// The pose of an animated model turned into matrices: every changed node's
// local matrix, the root's, and the root motion that moves the game object.

#include "game_common/call.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "object_flags.h"

using namespace quellmar;
using namespace quellmar::models;
namespace game_object = kernel::game_object;

namespace {

// Byte offset of the fourth row of a 4×4 float matrix (16 bytes a row), which holds the x, y and z
// translation.
constexpr uint32_t translation_row = 0x30;

void set_translation(uint8_t* rdram, uint32_t matrix, uint32_t axis, int32_t value) {
    write_f32(rdram, matrix + translation_row + 4 * axis, static_cast<float>(value));
}

// Keeps the low 16 bits as a signed value: 0x0001FFFF gives -1 and 0x00012345 gives 0x2345.
int32_t sign_extend_16(int32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

// Subtracts through unsigned values, so a difference past the int32 range wraps instead of
// overflowing.
int32_t minus(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Moves the object by `sign` times (x, 0, z) turned by its own angles, through
// a vector on the guest stack (sign 0: the vector is turned, nothing moves).
void move_object(uint8_t* rdram, morvex_context* ctx, uint32_t object, int32_t x, int32_t z, int32_t sign) {
    GuestFrame frame(ctx, 0x20);
    const uint32_t vector = frame.local(0x10);
    write_s32(rdram, vector, x);
    write_s32(rdram, vector + 4, 0);
    write_s32(rdram, vector + 8, z);
    // The turned vector is read back from the same stack slots, so the call turns it in place.
    call_game(rdram, ctx, math_rotate_vector, vector, object + game_object::angles.offset);
    // Only x and z of the turned vector move the object; its y is dropped.
    for (const uint32_t axis : {0u, 2u}) {
        const Field<int32_t> position = game_object::position[axis];
        // The product is unsigned, so sign −1 negates by wrapping and sign 0 leaves the position
        // unchanged.
        const uint32_t moved = static_cast<uint32_t>(read_s32(rdram, vector + 4 * axis)) * static_cast<uint32_t>(sign);
        write(rdram, object, position,
              static_cast<int32_t>(static_cast<uint32_t>(read(rdram, object, position)) + moved));
    }
}

// Each node whose changed flag is set gets its local matrix rebuilt from rotation, then scale,
// then its translation plus the node's rest offset, and then the flag is cleared.
void rebuild_changed_nodes(uint8_t* rdram, morvex_context* ctx, uint32_t record) {
    const int16_t count = read(rdram, record, model_record::node_count);
    const uint32_t nodes = read(rdram, record, model_record::node_transforms);
    const uint32_t rest = read(rdram, record, model_record::node_rest_offsets);
    for (int32_t i = 0; i < count; i++) {
        const uint32_t k = static_cast<uint32_t>(i);
        if (read(rdram, record, model_record::node_changed[k]) == 0) {
            continue;
        }
        // A model whose node array could not be allocated keeps its root alone.
        if (nodes != 0) {
            const uint32_t local = nodes + transform_node::size * k + transform_node::local.offset;
            // Node rotation and scale fields sit in groups of four per node, hence the 4 × k
            // index.
            call_game(rdram, ctx, math_rotate, local, record + model_record::node_rotation[4 * k].offset);
            call_game(rdram, ctx, math_scale, local, record + model_record::node_scale[4 * k].offset);
            for (uint32_t axis = 0; axis < 3; axis++) {
                const int32_t offset = read(rdram, rest + hierarchy_entry::size * k, hierarchy_entry::rest[axis]);
                set_translation(rdram, local, axis,
                                static_cast<int32_t>(static_cast<uint32_t>(read(
                                                         rdram, record, model_record::node_translation[4 * k + axis])) +
                                                     static_cast<uint32_t>(offset)));
            }
        }
        // The flag is cleared even without a node array, so a flagged node is not visited again on
        // every call.
        write(rdram, record, model_record::node_changed[k], 0);
    }
}

} // namespace

// model_update_animated_params (object).
extern "C" void model_update_animated_params(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t record = read(rdram, object, game_object::model);
    const uint32_t root = record + model_record::root_local.offset;
    rebuild_changed_nodes(rdram, ctx, record);
    // The root matrix is rebuilt when a root key changed it or a turn motion is set; only
    // root_changed is cleared here.
    if (read(rdram, record, model_record::root_changed) != 0 || read(rdram, record, model_record::turn_motion) != 0) {
        call_game(rdram, ctx, math_rotate, root, record + model_record::root_rotation.offset);
        call_game(rdram, ctx, math_scale, root, record + model_record::root_scale.offset);
        write(rdram, record, model_record::root_changed, 0);
    }
    auto translation = [&](uint32_t axis) { return read(rdram, record, model_record::root_translation[axis]); };
    auto rest = [&](uint32_t axis) { return read(rdram, record, model_record::root_rest_translation[axis]); };
    const uint32_t flags = read(rdram, object, game_object::flags);

    // Without root motion, the root keeps its full keyed translation, and the object moves only by
    // forward motion and facing correction.
    if ((flags & object_flags::root_motion) == 0) {
        for (uint32_t axis = 0; axis < 3; axis++) {
            set_translation(rdram, root, axis, translation(axis));
        }
        const int16_t forward = read(rdram, record, model_record::forward_motion);
        if (forward != 0) {
            // Only the change since the last forward value moves the object: forward 30 after a
            // last value of 10 steps 20 along its own z.
            const int32_t step = minus(forward, read(rdram, record, model_record::root_motion_z_last));
            write(rdram, record, model_record::root_motion_z_last, forward);
            move_object(rdram, ctx, object, 0, step, 1);
        }
        if ((flags & object_flags::facing_correction) != 0) {
            if ((flags & object_flags::flipped) != 0) {
                const int16_t yaw = read(rdram, object, game_object::angles[1]);
                write(rdram, object, game_object::angles[1], object_flags::half_turned(yaw));
            }
            write(rdram, object, game_object::flags,
                  read(rdram, object, game_object::flags) & ~(object_flags::flipped | object_flags::facing_correction));
            // The root's keyed x and z are taken back off the object's position, turned by its
            // angles, which may have just been half-turned.
            move_object(rdram, ctx, object, translation(0), translation(2), -1);
        }
        return;
    }

    set_translation(rdram, root, 1, translation(1));
    int32_t dx = 0;
    if ((flags & object_flags::root_x_motion) != 0) {
        // x is the root's offset from rest less the fixed x offset. Translation 150, rest 100 and
        // offset 10 give 40; after a last x of 25, dx is 15. The matrix x is then pinned at rest.
        const int32_t x =
            minus(minus(translation(0), rest(0)), read(rdram, record, model_record::root_motion_x_offset));
        dx = sign_extend_16(minus(x, read(rdram, record, model_record::root_motion_x_last)));
        write(rdram, record, model_record::root_motion_x_last, static_cast<int16_t>(x));
        set_translation(rdram, root, 0, rest(0));
    }
    const int32_t z = minus(translation(2), rest(2));
    // With no step on either axis, z_last and the matrix z stay untouched.
    if (z == 0 && dx == 0) {
        return;
    }
    int32_t dz = 0;
    // A reference step only re-bases z_last: the flag is consumed, and the object does not move
    // along z this time.
    if ((flags & object_flags::reference_step) != 0) {
        write(rdram, object, game_object::flags,
              read(rdram, object, game_object::flags) & ~object_flags::reference_step);
    } else {
        dz = sign_extend_16(minus(z, read(rdram, record, model_record::root_motion_z_last)));
    }
    write(rdram, record, model_record::root_motion_z_last, static_cast<int16_t>(z));
    set_translation(rdram, root, 2, rest(2));
    // A held root motion still records the last values but passes sign 0, so the object stays put.
    move_object(rdram, ctx, object, dx, dz, (flags & object_flags::root_motion_held) == 0 ? 1 : 0);
}
