// The Turbo3D objects of one model node: each batch cut into windows of at
// most 16 vertices, one object and one state per window, window-relative
// triangles, and per batch an RDP command list that sets the combiner and
// loads the batch's texture.

#include <cstdio>
#include <vector>

#include "command_writer.h"
#include "game_common/call.h"
#include "game_common/display_lists.h"
#include "game_common/turbo3d_othermodes.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "heap_calls.h"
#include "texture_loads.h"
#include "vertex_windows.h"

using namespace quellmar;
using namespace quellmar::models;
namespace turbo3d_state = kernel::turbo3d_state;

namespace {

// Every batch is given this many bytes inside one shared block for its RDP commands. The
// CommandWriter is bounded only by the size of the whole block, so a batch may run into room that
// earlier batches left unused.
constexpr uint32_t batch_command_bytes = 176;
// A Turbo3D triangle takes three one-byte vertex numbers that count from the start of its window,
// followed by a zero pad byte.
constexpr uint32_t t3d_triangle_bytes = 4;
// Turned on in the render_state of every state that belongs to a textured batch, on top of the
// template's render state.
constexpr uint32_t state_textured = 0x2;
// A bit in the render template's flags. When it is set, the first batch's list does not start with
// a primitive-colour command.
constexpr uint32_t no_primitive_colour = 0x1;

// One Turbo3D object to be built. first_vertex is a node-relative vertex number, and triangles is
// its window-relative list, which is 0 when its allocation failed.
struct Object {
    uint32_t first_vertex;
    uint32_t vertex_count;
    uint32_t triangle_count;
    uint32_t triangles; // its t3d_triangle list
};

// The window-relative triangle list of `count` triangles from `triangles`.
uint32_t relative_triangles(uint8_t* rdram, morvex_context* ctx, uint32_t triangles, uint32_t count, uint32_t first) {
    // The heap gives 4 bytes per triangle. A 0 from the heap makes split_batch report the batch as
    // incomplete, except when the batch has no triangles.
    const uint32_t list = allocate(rdram, ctx, t3d_triangle_bytes * count);
    if (list == 0) {
        return 0;
    }
    for (uint32_t t = 0; t < count; t++) {
        for (uint32_t corner = 0; corner < 3; corner++) {
            // Source triangles are triangle_bytes apart and hold three u16 node-relative vertex
            // numbers. Subtracting the window's first vertex makes each number window-relative:
            // vertex 37 in a window that starts at 32 becomes 5.
            const uint32_t number = read_u16(rdram, triangles + triangle_bytes * t + 2 * corner);
            write_u8(rdram, list + t3d_triangle_bytes * t + corner, static_cast<uint8_t>(number - first));
        }
        write_u8(rdram, list + t3d_triangle_bytes * t + 3, 0);
    }
    return list;
}

// The objects of one batch, appended to `objects`; false when the heap ran out.
bool split_batch(uint8_t* rdram, morvex_context* ctx, uint32_t node_triangles, uint32_t batch,
                 std::vector<Object>& objects) {
    const uint32_t first_vertex = read(rdram, batch, model_batch::first_vertex);
    const uint32_t vertex_count = read(rdram, batch, model_batch::vertex_count);
    const uint32_t triangle_count = read(rdram, batch, model_batch::triangle_count);
    const uint32_t triangles = node_triangles + triangle_bytes * read(rdram, batch, model_batch::first_triangle);
    // A batch that already fits in one window becomes a single object over its own vertex range,
    // with no splitting.
    if (vertex_count <= window_vertices) {
        const uint32_t list = relative_triangles(rdram, ctx, triangles, triangle_count, first_vertex);
        objects.push_back({first_vertex, vertex_count, triangle_count, list});
        // The object is appended even if its list failed. A false return makes the caller stop and
        // throw away every object of the node.
        return list != 0 || triangle_count == 0;
    }
    // Larger batches are cut by split_into_windows. Each window carries its own first vertex,
    // vertex count and triangle subset, and yields one object.
    for (const VertexWindow& window : split_into_windows(rdram, ctx, triangles, first_vertex, triangle_count)) {
        const uint32_t list =
            relative_triangles(rdram, ctx, window.triangles, window.triangle_count, window.first_vertex);
        if (list == 0) {
            // The first failed allocation ends the batch. Objects of earlier windows stay in the
            // vector, but the caller builds nothing from it.
            return false;
        }
        objects.push_back({window.first_vertex, window.vertex_count, window.triangle_count, list});
    }
    return true;
}

// The s and t of each vertex are halved in place with an arithmetic shift, so -3 becomes -2.
// Because the edit is in place, calling this again would halve them again; the caller runs it only
// when the template's first_build field is nonzero.
void halve_texture_coordinates(uint8_t* rdram, uint32_t vertices, uint32_t count) {
    for (uint32_t v = 0; v < count; v++) {
        const uint32_t vertex = vertices + model_vertex::size * v;
        for (uint32_t axis = 0; axis < 2; axis++) {
            const Field<int16_t> st = model_vertex::texture_st[axis];
            write(rdram, vertex, st, static_cast<int16_t>(read(rdram, vertex, st) >> 1));
        }
    }
}

void fill_state(uint8_t* rdram, morvex_context* ctx, uint32_t state, const Object& object, bool first,
                uint32_t render_template) {
    // The whole state is zeroed first, word by word. Fields this function does not set, such as
    // rdp_commands, stay 0 unless write_batch_commands fills them later.
    for (uint32_t offset = 0; offset < turbo3d_state::size; offset += 4) {
        write_u32(rdram, state + offset, 0);
    }
    write(rdram, state, turbo3d_state::render_state, read(rdram, render_template, render_template::render_state));
    write(rdram, state, turbo3d_state::vertex_count, static_cast<uint8_t>(object.vertex_count));
    write(rdram, state, turbo3d_state::triangle_count, static_cast<uint8_t>(object.triangle_count));
    // The node's first object gets state_flags 0 and every later object gets 1.
    write(rdram, state, turbo3d_state::state_flags, first ? 0 : 1);
    set_state_othermodes(rdram, ctx, state + turbo3d_state::othermode.offset,
                         read(rdram, render_template, render_template::render_mode));
}

// The node values that write_batch_commands needs, bundled into one argument.
struct NodeBuild {
    uint32_t asset;
    uint32_t vertices;
    uint32_t batches;
    uint32_t batch_count;
    uint32_t states;
    bool skip_palette;
    uint32_t render_template;
};

// The RDP command lists of every batch, one after the other: the combiner
// changes only where the batch's kind (textured or not) differs from the
// previous batch's.
void write_batch_commands(uint8_t* rdram, morvex_context* ctx, const NodeBuild& node,
                          const std::vector<uint32_t>& first_objects, const std::vector<Object>& objects) {
    const uint32_t size = batch_command_bytes * node.batch_count;
    const uint32_t commands = allocate(rdram, ctx, size);
    if (commands == 0) {
        // When this fails, every state keeps rdp_commands at the 0 that fill_state left.
        std::fprintf(stderr, "[WARN] No room for a model node's RDP commands; its batches draw without them\n");
        return;
    }
    // The block is zero-filled so that any room no command uses reads as zero words.
    call_game(rdram, ctx, mem_fill, commands, 0, size);
    CommandWriter list(rdram, commands, size);
    // Starting from none guarantees that the first batch always emits a combiner.
    BatchMode mode = BatchMode::none;
    for (uint32_t b = 0; b < node.batch_count; b++) {
        const uint32_t batch = node.batches + model_batch::size * b;
        const uint32_t first = first_objects[b];
        // Batch b owns objects first_objects[b] up to end. With first_objects {0, 1, 4} and 6
        // objects, batch 1 owns objects 1 to 3 and batch 2 owns objects 4 and 5.
        const uint32_t end = b + 1 < node.batch_count ? first_objects[b + 1] : static_cast<uint32_t>(objects.size());
        if (first < end) {
            // Only the state of the batch's first object points at this batch's commands. A batch
            // without objects still writes its commands, but no state refers to them.
            write(rdram, node.states + turbo3d_state::size * first, turbo3d_state::rdp_commands, list.position());
        }
        // The primitive colour is set once, at the head of the first batch's list.
        if (b == 0 && (read(rdram, node.render_template, render_template::flags) & no_primitive_colour) == 0) {
            list.emit(gbi_prim_colour,
                      read_u32(rdram, node.render_template + render_template::primitive_colour.offset));
        }
        // A negative texture number marks an untextured batch.
        const bool textured = read(rdram, batch, model_batch::texture) >= 0;
        if (enter_mode(mode, textured ? BatchMode::textured : BatchMode::untextured)) {
            list.emit(gbi_pipe_sync, 0);
            // Textured batches use the template's two combine words as a whole command. Untextured
            // batches use the fixed shade combiner.
            if (textured) {
                list.emit(read(rdram, node.render_template, render_template::combine[0]),
                          read(rdram, node.render_template, render_template::combine[1]));
            } else {
                list.emit(gbi_combine, combine_shade);
            }
        }
        if (textured) {
            // Every state of the batch is marked textured, whichever windows it came from.
            for (uint32_t k = first; k < end; k++) {
                const uint32_t state = node.states + turbo3d_state::size * k;
                write(rdram, state, turbo3d_state::render_state,
                      read(rdram, state, turbo3d_state::render_state) | state_textured);
            }
            const uint32_t first_vertex = read(rdram, batch, model_batch::first_vertex);
            const uint32_t vertex_count = read(rdram, batch, model_batch::vertex_count);
            // The RGB of each of the batch's vertices is overwritten with 255 in place; the fourth
            // byte of the colour is left alone.
            for (uint32_t v = first_vertex; v < first_vertex + vertex_count; v++) {
                for (uint32_t c = 0; c < 3; c++) {
                    write(rdram, node.vertices + model_vertex::size * v, model_vertex::colour[c], 255);
                }
            }
            // transparent_colour_0 is true here because Turbo3D objects draw palette colour 0
            // transparent.
            emit_texture_load(rdram, list,
                              {node.asset, read(rdram, batch, model_batch::texture_address), node.skip_palette, true});
        }
        // A zero command pair closes each batch's list.
        list.emit(0, 0);
    }
}

} // namespace

// model_build_node_batches (template, node, skip-palette flag, render template).
extern "C" void model_build_node_batches(uint8_t* rdram, morvex_context* ctx) {
    // Arguments: the model template, the node number, a skip-palette byte (only its low 8 bits are
    // tested) and the render template.
    const uint32_t templ = a0(ctx);
    const uint32_t node = a1(ctx);
    const bool skip_palette = static_cast<uint8_t>(a2(ctx)) != 0;
    const uint32_t render = a3(ctx);
    const uint32_t asset = read(rdram, templ, model_template::asset);
    const uint32_t record = read(rdram, asset, model_asset::nodes) + model_node::size * node;
    const uint32_t vertices = read(rdram, record, model_node::vertices);
    if (read(rdram, templ, model_template::first_build) != 0) {
        halve_texture_coordinates(rdram, vertices, read(rdram, record, model_node::vertex_count));
    }

    const uint32_t batches = read(rdram, record, model_node::batches);
    const uint32_t batch_count = read(rdram, record, model_node::batch_count);
    const uint32_t triangles = read(rdram, record, model_node::triangles);
    std::vector<Object> objects;
    std::vector<uint32_t> first_objects;
    bool complete = true;
    // The loop stops at the first batch that fails. first_objects is then shorter than
    // batch_count, but it is never used in that case.
    for (uint32_t b = 0; b < batch_count && complete; b++) {
        first_objects.push_back(static_cast<uint32_t>(objects.size()));
        complete = split_batch(rdram, ctx, triangles, batches + model_batch::size * b, objects);
    }
    const uint32_t count = static_cast<uint32_t>(objects.size());
    // empty means every batch succeeded but none produced an object, for example a node with no
    // batches.
    const bool empty = complete && count == 0;
    // The object array is allocated only for a complete, non-empty build. The states are allocated
    // only after the array has been.
    const uint32_t array = complete && !empty ? allocate(rdram, ctx, t3d_object::size * count) : 0;
    const uint32_t states = array != 0 ? allocate(rdram, ctx, turbo3d_state::size * count) : 0;
    // Reaching this point covers three cases: a failed batch, a node without objects, and a failed
    // array or state allocation.
    if (states == 0) {
        // Without its records the node draws nothing rather than objects at 0;
        // a node without batches simply has none.
        if (!empty) {
            std::fprintf(stderr, "[WARN] No room for the Turbo3D objects of model node %u; it draws nothing\n", node);
        }
        write(rdram, templ, model_template::node_objects[node], 0);
        write(rdram, templ, model_template::node_object_counts[node], 0);
        write(rdram, templ, model_template::node_states[node], 0);
        return;
    }
    write(rdram, templ, model_template::node_objects[node], array);
    write(rdram, templ, model_template::node_object_counts[node], count);
    write(rdram, templ, model_template::node_states[node], states);
    for (uint32_t k = 0; k < count; k++) {
        const uint32_t object = array + t3d_object::size * k;
        const uint32_t state = states + turbo3d_state::size * k;
        write(rdram, object, t3d_object::global_state, 0);
        write(rdram, object, t3d_object::state, state);
        // The vertex pointer is moved to the window's first vertex, so the window-relative
        // triangle bytes index from it.
        write(rdram, object, t3d_object::vertices, vertices + model_vertex::size * objects[k].first_vertex);
        write(rdram, object, t3d_object::triangles, objects[k].triangles);
        fill_state(rdram, ctx, state, objects[k], k == 0, render);
    }
    // This has to run after fill_state, because fill_state zeroes the states that this call then
    // ORs state_textured into and gives rdp_commands.
    write_batch_commands(rdram, ctx, {asset, vertices, batches, batch_count, states, skip_palette, render},
                         first_objects, objects);
}
