// The draw groups of a model instance or kmd object made from a node-list
// table: up to four nodes drawn together, centred on one node's centroid or on
// the mean of theirs.

#include <cstdio>
#include <vector>

#include "game_common/call.h"
#include "game_common/numeric.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "heap_calls.h"
#include "model_limits.h"

using namespace quellmar;
using namespace quellmar::models;

namespace {

constexpr uint32_t table_entry_bytes = 20; // four node numbers and the centroid node
constexpr uint32_t group_nodes = 4;
constexpr uint32_t centroid_node_word = 0x10;

enum class Kind { kmd_object = 0, model_instance = 1 };

// Counts entries until one whose first word is negative; that entry ends the table and is not
// counted, so first words 3, 5, −1 give 2. A count above record_max_nodes is cut to it, and the
// later entries get no group.
uint32_t table_entries(uint8_t* rdram, uint32_t table) {
    uint32_t count = 0;
    while (read_s32(rdram, table + table_entry_bytes * count) >= 0) {
        count++;
    }
    if (count > record_max_nodes) {
        std::fprintf(stderr,
                     "[WARN] A node-list table of %u draw groups; a model record holds %u. The rest are "
                     "left out\n",
                     count, record_max_nodes);
        count = record_max_nodes;
    }
    return count;
}

// The entry's nodes, up to four and up to the first negative number.
std::vector<int32_t> listed_nodes(uint8_t* rdram, uint32_t entry) {
    std::vector<int32_t> nodes;
    for (uint32_t k = 0; k < group_nodes; k++) {
        const int32_t node = read_s32(rdram, entry + 4 * k);
        if (node < 0) {
            break;
        }
        nodes.push_back(node);
    }
    return nodes;
}

// The group's centroid: the centroid node's, or the truncated mean of the
// listed nodes' ((0, 0, 0) when none is listed).
void set_centroid(uint8_t* rdram, morvex_context* ctx, uint32_t record, uint32_t group, uint32_t entry,
                  const std::vector<int32_t>& nodes) {
    const uint32_t out = group + draw_group::centroid.offset;
    // A centroid node that is not negative decides alone: its centroid is written straight into
    // the group and the listed nodes are not read.
    const int32_t centre = read_s32(rdram, entry + centroid_node_word);
    GuestFrame frame(ctx, 0x20);
    if (centre >= 0) {
        call_game(rdram, ctx, model_node_centroid, record, centre, out);
        return;
    }
    // The local slot is guest memory where model_node_centroid writes each listed node's centroid
    // before its three words are added to the sums.
    const uint32_t one = frame.local(0x10);
    int32_t sums[3] = {0, 0, 0};
    for (const int32_t node : nodes) {
        call_game(rdram, ctx, model_node_centroid, record, node, one);
        for (uint32_t axis = 0; axis < 3; axis++) {
            // The addition is done in uint32_t so that a sum past the int32_t range wraps instead
            // of overflowing a signed value.
            sums[axis] = static_cast<int32_t>(static_cast<uint32_t>(sums[axis]) +
                                              static_cast<uint32_t>(read_s32(rdram, one + 4 * axis)));
        }
    }
    const int32_t count = static_cast<int32_t>(nodes.size());
    for (uint32_t axis = 0; axis < 3; axis++) {
        // With no listed nodes the centroid is (0, 0, 0) and no division happens; otherwise each
        // sum is divided by the count, so sums (10, −7, 4) over 2 nodes give (5, −3, 2).
        write_s32(rdram, out + 4 * axis, count == 0 ? 0 : divide_s32(sums[axis], count).quotient);
    }
}

// Writes the count and the block pointer before checking the block; when allocation fails for a
// non-empty table, the count goes back to 0 so the record has no groups to walk.
void build_groups(uint8_t* rdram, morvex_context* ctx, uint32_t record, uint32_t table, Kind kind) {
    const uint32_t count = table_entries(rdram, table);
    write(rdram, record, model_record::draw_entry_count, count);
    const uint32_t groups = allocate(rdram, ctx, draw_group::size * count);
    write(rdram, record, model_record::draw_groups, groups);
    if (groups == 0 && count != 0) {
        std::fprintf(stderr, "[WARN] No room for a model's draw groups; it is drawn without them\n");
        write(rdram, record, model_record::draw_entry_count, 0);
        return;
    }
    const uint32_t templ =
        read(rdram, record,
             kind == Kind::model_instance ? model_record::model_template_ptr : model_record::kmd_template_ptr);
    for (uint32_t e = 0; e < count; e++) {
        const uint32_t entry = table + table_entry_bytes * e;
        const uint32_t group = groups + draw_group::size * e;
        // Instances get kind 1 before their fields are filled, kmd objects kind 0 after.
        if (kind == Kind::model_instance) {
            write(rdram, group, draw_group::kind, 1);
        }
        const std::vector<int32_t> nodes = listed_nodes(rdram, entry);
        set_centroid(rdram, ctx, record, group, entry, nodes);
        const uint32_t c = static_cast<uint32_t>(nodes.size());
        // Copies the listed node numbers and, when fewer than four are listed, the negative word
        // that ended the list too: 2 listed nodes copy words 0 to 2, 4 copy words 0 to 3.
        for (uint32_t k = 0; k < c + (c < group_nodes ? 1 : 0); k++) {
            write(rdram, group, draw_group::nodes[k], read_s32(rdram, entry + 4 * k));
        }
        write(rdram, group, draw_group::node_count, static_cast<int32_t>(c));
        write(rdram, group, draw_group::centroid_node, read_s32(rdram, entry + centroid_node_word));
        for (uint32_t k = 0; k < c; k++) {
            const uint32_t node = static_cast<uint32_t>(nodes[k]);
            // An instance takes each node's object pointer and count from its template. A kmd
            // object fills items twice: items[k] is the node's transform and items[c + k] its
            // fixed_world part, so 3 nodes use items 0 to 5.
            if (kind == Kind::model_instance) {
                write(rdram, group, draw_group::items[k], read(rdram, templ, model_template::node_objects[node]));
                write(rdram, group, draw_group::object_counts[k],
                      read(rdram, templ, model_template::node_object_counts[node]));
            } else {
                const uint32_t transform =
                    read(rdram, record, model_record::node_transforms) + transform_node::size * node;
                write(rdram, group, draw_group::items[k], transform);
                write(rdram, group, draw_group::items[c + k], transform + transform_node::fixed_world.offset);
                write(rdram, group, draw_group::display_lists[k],
                      read(rdram, templ, kmd_template::display_lists[node]));
            }
        }
        if (kind == Kind::kmd_object) {
            write(rdram, group, draw_group::kind, 0);
        }
    }
    // Each draw entry points at the group of the same index; func_8003561C later reorders the
    // entries by depth key, moving these pointers with them.
    for (uint32_t i = 0; i < count; i++) {
        write(rdram, record + model_record::draw_entries.offset + draw_entry::size * i, draw_entry::group,
              groups + draw_group::size * i);
    }
}

} // namespace

// func_800359E4 (model record of a model instance, node-list table).
extern "C" void func_800359E4(uint8_t* rdram, morvex_context* ctx) {
    build_groups(rdram, ctx, a0(ctx), a1(ctx), Kind::model_instance);
}

// func_800352FC (model record of a kmd object, node-list table).
extern "C" void func_800352FC(uint8_t* rdram, morvex_context* ctx) {
    build_groups(rdram, ctx, a0(ctx), a1(ctx), Kind::kmd_object);
}
