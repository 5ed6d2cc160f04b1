/*
 * Checks that every part of a model file a builder will touch lies inside the heap block holding
 * it. model_file_fits walks the header, then each node's entry, vertex and triangle arrays, the
 * vertex each triangle corner names, the format's texture words or batch lists, and last the
 * hierarchy data. FileCheck tests each range against the block's extent and prints a warning on a
 * range that fails, and every caller then returns false at once.
 */
#include "model_file_checks.h"

#include <cstdio>

#include "game_common/memory.h"
#include "game_kernel/memory_map.h"
#include "game_models/memory_map.h"

namespace quellmar::models {

namespace {

// A vertex takes 16 bytes, and a triangle takes three 16-bit vertex numbers, or 6 bytes.
constexpr uint64_t vertex_bytes = 16;
constexpr uint64_t triangle_bytes = 6;

class FileCheck {
public:
    FileCheck(uint8_t* rdram, uint32_t file) : rdram_(rdram), extent_(file_extent(rdram, file)) {}

    // Whether [address, address + bytes) is inside; the first failure is told.
    bool inside(uint32_t address, uint64_t bytes, const char* part, uint32_t node) {
        return extent_.holds(address, bytes) || refuse(part, node, "lies outside it");
    }
    bool refuse(const char* part, uint32_t node, const char* problem) {
        std::fprintf(stderr,
                     "[WARN] Model file at 0x%08X (0x%X bytes): %s of node %u %s; the model is built without "
                     "nodes\n",
                     extent_.start, extent_.end - extent_.start, part, node, problem);
        return false;
    }
    uint32_t word(uint32_t address) const { return read_u32(rdram_, address); }

private:
    uint8_t* rdram_;
    FileExtent extent_;
};

bool triangles_fit(uint8_t* rdram, FileCheck& check, uint32_t vertices, uint32_t triangles, uint32_t count,
                   uint32_t node) {
    // Each triangle corner is a u16 vertex number, so the triangle array must already have been
    // checked, because these reads rely on it.
    for (uint32_t corner = 0; corner < 3 * count; corner++) {
        const uint32_t number = read_u16(rdram, triangles + 2 * corner);
        if (!check.inside(vertices + static_cast<uint32_t>(vertex_bytes) * number, vertex_bytes,
                          "a vertex a triangle names", node)) {
            return false;
        }
    }
    return true;
}

struct Format2 {
    uint32_t file;
    uint32_t nodes;
    uint32_t textures;
    // Word k of the file's texture offsets (header words n + 3 onward).
    uint32_t texture_offset(const FileCheck& check, uint32_t k) const { return check.word(file + 4 * (nodes + 3 + k)); }
};

bool batches_fit(uint8_t* rdram, FileCheck& check, const Format2& layout, uint32_t entry, uint32_t vertices,
                 uint32_t triangles, uint32_t list, uint32_t node) {
    // The batch count sits at an offset that the entry stores, counted from the entry, so its word
    // is checked before it is read.
    const uint32_t count_word = entry + check.word(entry + model_node_entry::batch_count.offset);
    if (!check.inside(count_word, 4, "the batch count", node)) {
        return false;
    }
    const uint32_t count = check.word(count_word);
    // The product is formed in 64 bits, so a huge count cannot wrap round to a small size that
    // passes.
    if (!check.inside(list, model_batch::size * uint64_t{count}, "the batch list", node)) {
        return false;
    }
    for (uint32_t b = 0; b < count; b++) {
        const uint32_t batch = list + model_batch::size * b;
        const uint32_t first_vertex = read(rdram, batch, model_batch::first_vertex);
        const uint32_t first_triangle = read(rdram, batch, model_batch::first_triangle);
        if (!check.inside(vertices + static_cast<uint32_t>(vertex_bytes) * first_vertex,
                          vertex_bytes * read(rdram, batch, model_batch::vertex_count), "a batch's vertices", node) ||
            !check.inside(triangles + static_cast<uint32_t>(triangle_bytes) * first_triangle,
                          triangle_bytes * read(rdram, batch, model_batch::triangle_count), "a batch's triangles",
                          node)) {
            return false;
        }
        const int32_t texture = read(rdram, batch, model_batch::texture);
        // A negative texture number marks an untextured batch, so there is nothing to check.
        if (texture < 0) {
            continue;
        }
        // The number must be below the file's texture count before its offset word is read, which
        // keeps that word inside the checked header.
        if (static_cast<uint32_t>(texture) >= layout.textures) {
            return check.refuse("a batch's texture number", node, "names no texture of the file");
        }
        if (!check.inside(layout.file + layout.texture_offset(check, static_cast<uint32_t>(texture)),
                          model_texture::size, "a batch's texture", node)) {
            return false;
        }
    }
    return true;
}

} // namespace

bool FileExtent::holds(uint32_t address, uint64_t bytes) const {
    // The 64-bit difference keeps address + bytes from wrapping: with start 0x1000 and end 0x1100,
    // address 0x10F0 holds 0x10 bytes but not 0x11, and a zero-byte range at end passes.
    return address >= start && address <= end && bytes <= uint64_t{end} - address;
}

FileExtent file_extent(uint8_t* rdram, uint32_t file) {
    // The end comes from the heap chunk header just before the file; an end below the file gives
    // an empty extent, so every range of one or more bytes is refused.
    const uint32_t end = read(rdram, file - kernel::heap_chunk::size, kernel::heap_chunk::end);
    return {file, end >= file ? end : file};
}

bool model_file_fits(uint8_t* rdram, uint32_t file, uint32_t format, uint32_t n) {
    FileCheck check(rdram, file);
    const uint64_t nodes = n;
    // At first only words 0 to n + 2 are checked, which is enough to read format 2's texture count
    // t at word n + 2; nodes is 64-bit, so 4 × (n + 3) cannot wrap.
    if (!check.inside(file, 4 * (nodes + 3), "the header", 0)) {
        return false;
    }
    const uint32_t t = format == format_1 ? 0 : check.word(file + 4 * (n + 2));
    // The last header word is the hierarchy offset (2n + 2) for format 1, or the 8-bit palette
    // offset (2n + 5 + t) for format 2. For example, n = 2 and t = 3 give 13 words, or 52 bytes.
    const uint64_t header_words = format == format_1 ? 2 * nodes + 3 : 2 * nodes + 6 + t;
    if (!check.inside(file, 4 * header_words, "the header", 0)) {
        return false;
    }
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t entry = file + check.word(file + 4 * (2 + i));
        // A format-1 entry is 16 bytes and a format-2 entry is 20, and the offsets it holds count
        // from the entry itself.
        if (!check.inside(entry, format == format_1 ? 16 : 20, "the entry", i)) {
            return false;
        }
        const uint32_t vertices = entry + check.word(entry + model_node_entry::vertices.offset);
        const uint32_t triangles = entry + check.word(entry + model_node_entry::triangles.offset);
        const uint32_t triangle_count = check.word(entry + model_node_entry::triangle_count.offset);
        if (!check.inside(vertices, vertex_bytes * check.word(entry + model_node_entry::vertex_count.offset),
                          "the vertices", i) ||
            !check.inside(triangles, triangle_bytes * triangle_count, "the triangles", i) ||
            !triangles_fit(rdram, check, vertices, triangles, triangle_count, i)) {
            return false;
        }
        if (format == format_1) {
            const int32_t texture = static_cast<int32_t>(check.word(file + 4 * (n + 2 + i)));
            if (texture >= 0 &&
                !check.inside(file + static_cast<uint32_t>(texture), model_texture::size, "the texture", i)) {
                return false;
            }
        } else if (!batches_fit(rdram, check, {file, n, t}, entry, vertices, triangles,
                                file + check.word(file + 4 * (n + 4 + t + i)), i)) {
            return false;
        }
    }
    // The hierarchy offset sits at word 2n + 2 in format 1 or n + 3 + t in format 2; -1 means
    // there is no hierarchy, otherwise n + 1 entries must fit.
    const int32_t hierarchy = static_cast<int32_t>(check.word(file + 4 * (format == format_1 ? 2 * n + 2 : n + 3 + t)));
    return hierarchy == -1 || check.inside(file + static_cast<uint32_t>(hierarchy), hierarchy_entry::size * (nodes + 1),
                                           "the hierarchy data", 0);
}

} // namespace quellmar::models
