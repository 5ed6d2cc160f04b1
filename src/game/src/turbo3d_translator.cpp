/*
 * Rewrites a Turbo3D object list in RDRAM as an F3D display list at turbo3d_list_address, which is
 * the address it returns. Each 16-byte record holds four pointers: global state, object state,
 * vertices and triangles. Global state emits segments, perspective normalisation, viewport,
 * othermode and RDP commands. Each object emits its geometry, texture and othermode commands, maps
 * vertex slots to addresses and matrices, and turns each triangle into three single-vertex loads
 * plus one triangle command. NO_XFM objects get vertex copies and a viewport-undoing matrix in a
 * scratch area. The writer's overflow flag stops the walk.
 */
#include "pellnor/turbo3d_translator.h"

#include <algorithm>
#include <cstdio>

#include "pellnor/gbi_matrix.h"
#include "rdram_commands.h"

namespace quellmar {

namespace {

using rdram_commands::byte;
using rdram_commands::half;
using rdram_commands::word;

// Triangle corners that name a slot of 64 or above are dropped.
constexpr uint32_t vertex_slots = 64;
// The same size is used for source vertices and for their scratch copies.
constexpr uint32_t vertex_bytes = 16;
constexpr uint32_t matrix_bytes = 64;
// Bounds the copy, so an RDP command list with no all-zero terminator stops after 4096 pairs.
constexpr uint32_t max_rdp_commands = 4096;
// Caps the number of NO_XFM log lines for the life of the notices they are counted in.
constexpr uint32_t no_xfm_notices = 6;

// Offsets inside the SDK's records.
constexpr uint32_t global_perspective_norm = 0;
constexpr uint32_t global_othermode = 8;
constexpr uint32_t global_segments = 16;
constexpr uint32_t global_viewport = 80;
constexpr uint32_t global_rdp_commands = 96;
constexpr uint32_t state_render = 0;
constexpr uint32_t state_texture = 4;
constexpr uint32_t state_vertex_count = 8;
constexpr uint32_t state_first_vertex = 9;
constexpr uint32_t state_triangle_count = 10;
constexpr uint32_t state_flag = 11;
constexpr uint32_t state_rdp_commands = 12;
constexpr uint32_t state_othermode = 16;
constexpr uint32_t state_transform = 24;

// F3D commands of the translation.
constexpr uint32_t load_modelview = 0x01020040;
constexpr uint32_t load_projection = 0x01030040;
constexpr uint32_t set_viewport = 0x03800010;
constexpr uint32_t load_one_vertex = 0x04000010;
constexpr uint32_t clear_geometry = 0xB6000000;
constexpr uint32_t set_geometry = 0xB7000000;
constexpr uint32_t end_list = 0xB8000000;
constexpr uint32_t texture = 0xBB000000;
constexpr uint32_t perspective_norm = 0xBC00000E;
constexpr uint32_t first_segment = 0xBC000406;
constexpr uint32_t triangle = 0xBF000000;
constexpr uint32_t shading_on = 0x4;
// Slots 0, 1 and 2 of the vertex buffer, ten times their index.
constexpr uint32_t triangle_slots = 0x000A14;

struct Viewport {
    int16_t scale[3];
    int16_t translation[3];
};

class Translator {
public:
    // The output starts 8 bytes past the list address, because translate writes the first pair,
    // the modelview load, directly.
    Translator(uint8_t* rdram, Turbo3DNotices& notices)
        : rdram(rdram), notices(notices),
          out(rdram, turbo3d_list_address + 8, turbo3d_end_slot - 8) {}

    void translate(uint32_t list, uint32_t list_size) {
        // Each object matrix is loaded with load_projection, so the identity matrix is loaded as
        // the modelview first.
        write_mtx(rdram, turbo3d_identity_address, identity_matrix);
        rdram_commands::set_word(rdram, turbo3d_list_address, load_modelview);
        rdram_commands::set_word(rdram, turbo3d_list_address + 4, turbo3d_identity_address);
        // Records past the RSP's address space are not part of any list.
        const uint32_t objects = std::min(list_size, rdram_commands::rsp_address_space - list) / 16;
        for (uint32_t i = 0; i < objects && !out.overflow(); ++i) {
            const uint32_t record = list + 16 * i;
            if (!object(word(rdram, record), word(rdram, record + 4), word(rdram, record + 8),
                        word(rdram, record + 12))) {
                break;
            }
        }
        // The terminator is written even when the loop stopped on overflow.
        out.emit_unchecked(end_list, 0);
        if (out.overflow()) {
            std::fprintf(stderr, "[quellmar] Turbo3D translation overflowed its buffer, frame truncated\n");
        }
    }

private:
    uint32_t resolve(uint32_t address) const {
        // Bits 24 to 27 pick a segment whose base is added, with the result kept to 24 bits. For
        // example, 0x06001000 with segment 6 at 0x100000 gives 0x101000. Segment 0 is never set,
        // so it adds nothing.
        return (address + segments[(address >> 24) & 0xF]) & 0xFFFFFF;
    }

    // False at the end of the list.
    bool object(uint32_t gstatep, uint32_t statep, uint32_t vtxp, uint32_t trip) {
        // A null state pointer ends the list. A null global pointer keeps the segments and
        // viewport of an earlier record.
        if (statep == 0) return false;
        if (gstatep != 0) global_state(resolve(gstatep));
        const uint32_t state = resolve(statep);
        const uint8_t flag = byte(rdram, state + state_flag);
        if ((flag & turbo3d_xfm_only) != 0) {
            // An XFM_ONLY object is skipped each time but reported only once per notices.
            if (!notices.xfm_only_reported) {
                notices.xfm_only_reported = true;
                std::fprintf(stderr, "[quellmar] Turbo3D XFM_ONLY object not supported yet, skipped\n");
            }
            return true;
        }
        const bool no_xfm = (flag & turbo3d_no_xfm) != 0;
        if (no_xfm) report_no_xfm(state, vtxp, trip);

        const uint32_t render_state = word(rdram, state + state_render);
        out.emit(clear_geometry, 0xFFFFFFFF);
        out.emit(set_geometry, render_state | shading_on);
        // The low 3 bits of the texture word go into bits 8 to 10, and bit 1 of the render state
        // goes into bit 0.
        out.emit(texture | (word(rdram, state + state_texture) & 7) << 8 | ((render_state >> 1) & 1), 0xFFFFFFFF);
        copy_command(state + state_othermode);
        if (const uint32_t commands = word(rdram, state + state_rdp_commands); commands != 0) {
            copy_rdp_commands(resolve(commands));
        }
        // With NO_MATRIX or NO_XFM set, transformed vertices keep the matrix of an earlier object.
        if ((flag & (turbo3d_no_matrix | turbo3d_no_xfm)) == 0) object_matrix = state + state_transform;

        const uint32_t count = byte(rdram, state + state_vertex_count);
        const uint32_t first = byte(rdram, state + state_first_vertex);
        if (vtxp != 0) {
            if (no_xfm) {
                screen_space_vertices(resolve(vtxp), count, first);
            } else if (count != 0 && first < vertex_slots) {
                // For example, first 60 and count 8 fill slots 60 to 63 and drop the remaining 4.
                // Slots left unwritten keep entries from earlier objects.
                for (uint32_t slot = first; slot < std::min(first + count, vertex_slots); ++slot) {
                    slot_vertex[slot] = resolve(vtxp) + (slot - first) * vertex_bytes;
                    slot_matrix[slot] = object_matrix;
                }
            }
        }
        const uint32_t triangles = byte(rdram, state + state_triangle_count);
        if (trip != 0 && triangles != 0) {
            const uint32_t records = resolve(trip);
            // Triangle records are 4 bytes apart, and the loop stops once the writer overflows.
            for (uint32_t t = 0; t < triangles && !out.overflow(); ++t) triangle_at(records + 4 * t);
        }
        return true;
    }

    void global_state(uint32_t global) {
        // Each segment base is stored before any resolve below, so this record's own RDP command
        // pointer already uses the new segments.
        for (uint32_t s = 1; s < 16; ++s) {
            segments[s] = word(rdram, global + global_segments + 4 * s) & 0xFFFFFF;
            // The command word advances by 0x400 per segment, starting from first_segment for
            // segment 1.
            out.emit(first_segment + 0x400 * (s - 1), segments[s]);
        }
        out.emit(perspective_norm, uint16_t(half(rdram, global + global_perspective_norm)));
        // The viewport is recorded as its unresolved address and emitted as given. It is also the
        // key for the NO_XFM matrix cache.
        viewport = global + global_viewport;
        out.emit(set_viewport, viewport);
        copy_command(global + global_othermode);
        if (const uint32_t commands = word(rdram, global + global_rdp_commands); commands != 0) {
            copy_rdp_commands(resolve(commands));
        }
    }

    // Copies one 8-byte command pair from RDRAM unchanged.
    void copy_command(uint32_t address) { out.emit(word(rdram, address), word(rdram, address + 4)); }

    void copy_rdp_commands(uint32_t address) {
        for (uint32_t i = 0; i < max_rdp_commands; ++i, address += 8) {
            const uint32_t w0 = word(rdram, address);
            const uint32_t w1 = word(rdram, address + 4);
            // The all-zero pair ends the list and is not emitted.
            if (w0 == 0 && w1 == 0) return;
            out.emit(w0, w1);
        }
    }

    Viewport read_viewport() const {
        Viewport vp{};
        // With no viewport set, every scale and translation reads as zero.
        if (viewport == 0) return vp;
        for (uint32_t i = 0; i < 3; ++i) {
            vp.scale[i] = half(rdram, viewport + 2 * i);
            vp.translation[i] = half(rdram, viewport + 8 + 2 * i);
        }
        return vp;
    }

    void report_no_xfm(uint32_t state, uint32_t vtxp, uint32_t trip) {
        // Once the count reaches the cap, nothing more is printed, across every translation that
        // shares these notices.
        if (notices.no_xfm_reported >= no_xfm_notices) return;
        ++notices.no_xfm_reported;
        const Viewport vp = read_viewport();
        std::fprintf(stderr,
                     "[t3d] NO_XFM object: vtxp=%08X trip=%08X vtx=%u v0=%u tris=%u viewport=%06X "
                     "vp=(%d,%d,%d | %d,%d,%d)\n",
                     vtxp, trip, unsigned(byte(rdram, state + state_vertex_count)),
                     unsigned(byte(rdram, state + state_first_vertex)),
                     unsigned(byte(rdram, state + state_triangle_count)), viewport, vp.scale[0], vp.scale[1],
                     vp.scale[2], vp.translation[0], vp.translation[1], vp.translation[2]);
    }

    // Scratch space for matrices and vertex copies; 0 (and the overflow flag)
    // when the area is full.
    uint32_t allocate(uint32_t bytes) {
        // This is a bump allocator whose position starts over with each Translator, so each
        // translation reuses the same area. When it is full, the output is marked overflowed,
        // which stops the record loop.
        if (scratch + bytes > turbo3d_scratch_end) {
            out.set_overflow();
            return 0;
        }
        const uint32_t address = scratch;
        scratch += bytes;
        return address;
    }

    // A matrix undoing the current viewport's transform, so screen-space
    // vertices land where they were placed; 0 when there is none.
    uint32_t no_xfm_matrix_for_viewport() {
        // The matrix is cached per viewport address, so a new viewport allocates another 64 bytes.
        if (no_xfm_matrix != 0 && no_xfm_viewport == viewport) return no_xfm_matrix;
        const Viewport vp = read_viewport();
        // A zero scale would divide by zero below, so no matrix is made and those vertices are not
        // placed.
        if (viewport == 0 || vp.scale[0] == 0 || vp.scale[1] == 0 || vp.scale[2] == 0) return 0;
        const uint32_t address = allocate(matrix_bytes);
        if (address == 0) return 0;
        const double sx = vp.scale[0], sy = vp.scale[1], sz = vp.scale[2];
        const double tx = vp.translation[0], ty = vp.translation[1], tz = vp.translation[2];
        // For example, a scale of (160, 120, 512) gives a = 4/3 and b = 0.3125.
        const double a = sx / sy;
        const double b = sx / sz;
        const double m[4][4] = {{1, 0, 0, 0}, {0, -a, 0, 0}, {0, 0, b, 0}, {-tx, a * ty, -b * tz, sx}};
        write_mtx(rdram, address, m);
        no_xfm_matrix = address;
        no_xfm_viewport = viewport;
        return address;
    }

    void screen_space_vertices(uint32_t vertices, uint32_t count, uint32_t first) {
        const uint32_t matrix = no_xfm_matrix_for_viewport();
        // No matrix, no vertices or a start past the table leaves the slots unchanged.
        if (matrix == 0 || count == 0 || first > vertex_slots) return;
        const uint32_t copies = std::min(count, vertex_slots - first);
        for (uint32_t j = 0; j < copies; ++j) {
            const uint32_t copy = allocate(vertex_bytes);
            // When scratch runs out, the copies made so far keep their slots.
            if (copy == 0) return;
            const uint32_t source = vertices + j * vertex_bytes;
            rdram_commands::set_word(rdram, copy, word(rdram, source));
            // z stays, the vertex flag becomes 0.
            rdram_commands::set_word(rdram, copy + 4, word(rdram, source + 4) & 0xFFFF0000u);
            rdram_commands::set_word(rdram, copy + 8, word(rdram, source + 8));
            rdram_commands::set_word(rdram, copy + 12, word(rdram, source + 12));
            slot_vertex[first + j] = copy;
            slot_matrix[first + j] = matrix;
        }
    }

    void triangle_at(uint32_t record) {
        for (uint32_t k = 0; k < 3; ++k) {
            // Any corner with an out-of-range or unset slot ends the record without emitting the
            // triangle command.
            const uint32_t slot = byte(rdram, record + k);
            if (slot >= vertex_slots || slot_vertex[slot] == 0 || slot_matrix[slot] == 0) return;
            // The matrix is reloaded only when it changes, and loaded_matrix carries across
            // objects.
            if (slot_matrix[slot] != loaded_matrix) {
                out.emit(load_projection, slot_matrix[slot]);
                loaded_matrix = slot_matrix[slot];
            }
            // Corner k is loaded into slot k, so every triangle is drawn from slots 0, 1 and 2.
            out.emit(load_one_vertex + (k << 16), slot_vertex[slot]);
        }
        // The low 2 bits of the record's fourth byte go into bits 24 and 25 of the triangle word.
        out.emit(triangle, uint32_t(byte(rdram, record + 3) & 3) << 24 | triangle_slots);
    }

    uint8_t* rdram;
    Turbo3DNotices& notices;
    rdram_commands::CommandWriter out;
    // Zero-initialised, so segment 0 and any segment not yet set add no base.
    uint32_t segments[16] = {};
    // Zero marks an unset slot, and triangle_at drops corners that use one.
    uint32_t slot_vertex[vertex_slots] = {};
    uint32_t slot_matrix[vertex_slots] = {};
    uint32_t object_matrix = 0;
    // Starts at 0, so the first triangle always loads its matrix.
    uint32_t loaded_matrix = 0;
    uint32_t viewport = 0;
    uint32_t no_xfm_matrix = 0;
    uint32_t no_xfm_viewport = 0;
    // Scratch starts afresh with each Translator, and one is built per translate_turbo3d call.
    uint32_t scratch = turbo3d_scratch_start;
};

} // namespace

uint32_t translate_turbo3d(uint8_t* rdram, uint32_t list_address, uint32_t list_size, Turbo3DNotices& notices) {
    // Only the low 24 bits of the list address are used.
    Translator(rdram, notices).translate(list_address & 0xFFFFFF, list_size);
    return turbo3d_list_address;
}

uint32_t translate_turbo3d(uint8_t* rdram, uint32_t list_address, uint32_t list_size) {
    // Gfx Thread only.
    static Turbo3DNotices notices;
    return translate_turbo3d(rdram, list_address, list_size, notices);
}

} // namespace quellmar
