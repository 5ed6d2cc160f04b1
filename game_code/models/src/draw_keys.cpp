// The depth key and on-screen test of every draw group of a model, from its
// centroid projected by the view-projection, and the entries sorted far to
// near.

#include "game_common/call.h"
#include "game_common/numeric.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "model_records.h"
#include "object_flags.h"

using namespace quellmar;
using namespace quellmar::models;

namespace {

// Bit 0 of an entry's flags word marks a group whose projected centroid falls outside the screen
// bounds.
constexpr uint32_t entry_off_screen = 0x1;
constexpr float behind_the_eye = 2.0f; // projected coordinates of a centroid on the camera plane

// One entry's key, group pointer and flags, held while the entries before it with smaller keys
// move one place back.
struct Sorted {
    int32_t key;
    uint32_t group;
    uint32_t flags;
};

uint32_t entry_at(uint32_t record, uint32_t i) {
    return record + model_record::draw_entries.offset + draw_entry::size * i;
}

// Reads float k of the scratch matrix in row-major order, so k = 4 × row + column.
float element(uint8_t* rdram, uint32_t k) { return read(rdram, scratch_matrix[k]); }

} // namespace

// func_8003561C (object, depth bias).
extern "C" void func_8003561C(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const int32_t bias = static_cast<int32_t>(a1(ctx));
    const uint32_t record = record_of(rdram, object);
    const uint32_t flags = read(rdram, object, kernel::game_object::flags);
    // The second_view flag projects with the default view-projection instead of the current one.
    const uint32_t view =
        (flags & object_flags::second_view) != 0 ? default_view_proj_mtx.address : view_proj_mtx.address;
    const double upper = read(rdram, screen_bound_upper);
    const double lower = read(rdram, screen_bound_lower);
    const uint32_t count = read(rdram, record, model_record::draw_entry_count);
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t entry = entry_at(record, i);
        const uint32_t group = read(rdram, entry, draw_entry::group);
        // The centroid node places the group; without one, the first listed node does.
        int32_t node = read(rdram, group, draw_group::centroid_node);
        if (node < 0) {
            node = read(rdram, group, draw_group::nodes[0]);
        }
        // A group without nodes is placed by the model's root.
        const uint32_t world = (node >= 0 ? node_transform(rdram, record, static_cast<uint32_t>(node))
                                          : record + model_record::root_transform.offset) +
                               transform_node::world.offset;
        // World times view-projection gives one matrix taking the group's local centroid straight
        // to clip coordinates, kept in the shared scratch matrix that column reads.
        call_game(rdram, ctx, math_mtxf_mul, world, view, scratch_matrix.address);
        const float x = static_cast<float>(read(rdram, group, draw_group::centroid[0]));
        const float y = static_cast<float>(read(rdram, group, draw_group::centroid[1]));
        const float z = static_cast<float>(read(rdram, group, draw_group::centroid[2]));
        // Multiplies the row vector (x, y, z, 1) by column c, matching the row-vector layout with
        // the translation in row 3.
        auto column = [&](uint32_t c) {
            return x * element(rdram, c) + y * element(rdram, 4 + c) + z * element(rdram, 8 + c) +
                   element(rdram, 12 + c);
        };
        float px = column(0);
        float py = column(1);
        float pz = column(2);
        const float w = column(3);
        // Only px and py are divided by w; the key uses pz as it is. For a w of 0, all three
        // become 2.0 and nothing is divided.
        if (w == 0.0f) {
            px = py = pz = behind_the_eye;
        } else {
            px /= w;
            py /= w;
        }
        // The key is the bias plus pz, truncated to an integer: bias 100 and pz 350.7 give 450.
        write(rdram, entry, draw_entry::key, trunc_to_s32(static_cast<float>(bias) + pz));
        if ((flags & object_flags::always_on_screen) != 0) {
            // Objects flagged always on screen only have bit 0 cleared, keeping the entry's other
            // flag bits; other objects get the whole flags word replaced by 0 or 1.
            clear_bits(rdram, entry, draw_entry::flags, entry_off_screen);
        } else {
            const double dx = px;
            const double dy = py;
            // The bounds are compared in double; a point exactly on a bound counts as on screen.
            const bool off = dx > upper || dx < lower || dy > upper || dy < lower;
            write(rdram, entry, draw_entry::flags, off ? entry_off_screen : 0);
        }
    }
    // Insertion by key, largest first; equal keys keep their order. The state
    // words stay where they are (the caller writes them next).
    for (uint32_t i = 1; i < count; i++) {
        const uint32_t moving = entry_at(record, i);
        const Sorted held{read(rdram, moving, draw_entry::key), read(rdram, moving, draw_entry::group),
                          read(rdram, moving, draw_entry::flags)};
        uint32_t j = i;
        // Keys 5, 9, 7 end as 9, 7, 5: the 9 moves ahead of the 5, then the 7 moves ahead of the 5
        // and stops behind the 9.
        while (j > 0 && read(rdram, entry_at(record, j - 1), draw_entry::key) < held.key) {
            const uint32_t from = entry_at(record, j - 1);
            const uint32_t to = entry_at(record, j);
            write(rdram, to, draw_entry::key, read(rdram, from, draw_entry::key));
            write(rdram, to, draw_entry::group, read(rdram, from, draw_entry::group));
            write(rdram, to, draw_entry::flags, read(rdram, from, draw_entry::flags));
            j--;
        }
        const uint32_t to = entry_at(record, j);
        write(rdram, to, draw_entry::key, held.key);
        write(rdram, to, draw_entry::group, held.group);
        write(rdram, to, draw_entry::flags, held.flags);
    }
}
